/*
 * Handles a login from the form fields to the answer, as JSON or as an HTML page. entrar validates
 * the fields, counts the attempt as a failure, waits for a verification slot, looks up the account
 * and checks the password; only a correct password clears the count. recusa_imediata applies the
 * same field checks and limits without counting, so it can run ahead of entrar. The Login object
 * is shared between calls and holds the limit tables, the slot semaphore and the decoy hash.
 */
#include "site/login.h"

#include "core/texto.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <algorithm>
#include <array>

namespace {

const char* const MSG_INCORRETOS = "E-mail ou senha incorretos.";
const char* const MSG_OCUPADO = "O servidor está ocupado. Tente novamente em instantes.";
const char* const MSG_ERRO = "Erro interno do servidor. Tente novamente mais tarde.";

// Procura o campo; repetido conta como erro.
enum class Campo { ausente, unico, repetido };
// On a repeated field valor holds the last occurrence, and on a missing one it is left untouched,
// so callers must check the returned Campo before using it.
Campo achar(const CamposFormulario& campos, const char* nome, std::string& valor) {
    int vistos = 0;
    for (const auto& [chave, v] : campos) {
        if (chave == nome) {
            ++vistos;
            valor = v;
        }
    }
    return vistos == 0 ? Campo::ausente : vistos == 1 ? Campo::unico : Campo::repetido;
}

ResultadoLogin recusa(DesfechoLogin desfecho, std::string mensagem) {
    ResultadoLogin r;
    r.desfecho = desfecho;
    r.mensagem = std::move(mensagem);
    return r;
}

// Devolve a vaga de conferência ao sair.
struct Vaga {
    std::counting_semaphore<64>& semaforo;
    // Build a Vaga only after a successful acquire: a release without one would add a slot and
    // raise the number of simultaneous verifications. Being a destructor, it covers every return
    // path.
    ~Vaga() { semaforo.release(); }
};

bool conferir(const std::string& hash, const std::string& senha) {
    return crypto_pwhash_str_verify(hash.c_str(), senha.data(), senha.size()) == 0;
}

}  // namespace

std::string mensagem_limite(RelogioMonotono::duration espera) {
    // Rounding up keeps the message from promising too little: 61 seconds reads as 2 minutes, and
    // 20 seconds as 1.
    long long minutos = std::max<long long>(1, std::chrono::ceil<std::chrono::minutes>(espera).count());
    return "Muitas tentativas de login. Aguarde " + std::to_string(minutos) + (minutos == 1 ? " minuto" : " minutos") +
           " e tente novamente.";
}

std::optional<std::string> calcular_hash_senha(const std::string& senha) {
    std::array<char, crypto_pwhash_STRBYTES> saida{};
    // The resulting text carries the algorithm, its parameters and a random salt, so conferir
    // needs nothing besides this string and the password.
    if (crypto_pwhash_str_alg(saida.data(), senha.data(), senha.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::nullopt;
    }
    return std::string(saida.data());
}

Login::Login(Banco& banco_, RegrasLogin regras_)
    : banco(banco_),
      regras(regras_),
      vagas(std::clamp<std::ptrdiff_t>(regras_.conferencias_simultaneas, 1, 64)),
      limite(regras_.tentativas) {
    // A negative result is the only failure; 1 means the library was already initialised.
    // Returning here leaves hash_falso empty, which makes entrar answer ocupado to every valid
    // attempt that passes the limits.
    if (sodium_init() < 0) return;
    // Um e-mail desconhecido confere a senha contra este hash, com os mesmos
    // parâmetros das contas: a resposta leva o mesmo tempo de uma senha errada.
    std::array<unsigned char, 32> aleatorio{};
    randombytes_buf(aleatorio.data(), aleatorio.size());
    hash_falso = calcular_hash_senha(std::string(aleatorio.begin(), aleatorio.end())).value_or("");
}

std::string validar_email(const std::string& email) {
    if (email.empty()) return "Informe o e-mail.";
    if (email.size() > EMAIL_MAXIMO) return "E-mail longo demais.";
    if (!contar_utf8(email)) return "E-mail inválido.";
    for (char c : email) {
        // char may be signed, and then the bytes of accented UTF-8 letters would be negative and
        // fall under the 0x20 test as if they were controls.
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F) return "E-mail inválido.";
    }
    auto arroba = email.find('@');
    // With "a@" the position is 1 and 1 + 1 equals the size, so the empty right side is refused;
    // "a@b" passes.
    if (arroba == std::string::npos || arroba == 0 || arroba + 1 == email.size() ||
        email.find('@', arroba + 1) != std::string::npos) {
        return "E-mail inválido.";
    }
    return {};
}

namespace {

// O e-mail aparado e a chave da conta (minúsculas), ou a recusa do formulário.
struct Credenciais {
    std::string email;
    std::string chave_conta;
    std::string senha;
};

// An empty optional means saida is complete. After a refusal it may be partly filled and must not
// be used.
std::optional<ResultadoLogin> ler_credenciais(const CamposFormulario& campos, Credenciais& saida) {
    std::string email_bruto;
    Campo ce = achar(campos, "email", email_bruto);
    Campo cs = achar(campos, "senha", saida.senha);
    if (ce == Campo::repetido || cs == Campo::repetido) {
        return recusa(DesfechoLogin::invalido, "Formulário inválido: campo repetido.");
    }
    if (ce == Campo::ausente || cs == Campo::ausente) {
        return recusa(DesfechoLogin::invalido, "Formulário incompleto: envie email e senha.");
    }
    saida.email = aparar(email_bruto);
    std::string erro_email = validar_email(saida.email);
    if (!erro_email.empty()) return recusa(DesfechoLogin::invalido, erro_email);
    if (saida.senha.empty()) return recusa(DesfechoLogin::invalido, "Informe a senha.");
    if (saida.senha.size() > SENHA_MAXIMA) return recusa(DesfechoLogin::invalido, "Senha longa demais.");
    // Only the limit key is lowercased, so case variants of one address share the same counters.
    // The account lookup receives the e-mail in the case it was typed.
    saida.chave_conta = minusculas_ascii(saida.email);
    return std::nullopt;
}

}  // namespace

std::optional<ResultadoLogin> recusa_imediata(Login& login, const CamposFormulario& campos,
                                              const std::string& endereco) {
    Credenciais c;
    if (auto r = ler_credenciais(campos, c)) return r;
    // The answer can be outdated by the time the request leaves the queue, which is why entrar
    // consults the limits again.
    auto espera = espera_da_tentativa(login.limite, c.chave_conta, endereco, RelogioMonotono::now());
    if (espera > RelogioMonotono::duration::zero()) return recusa(DesfechoLogin::limitado, mensagem_limite(espera));
    return std::nullopt;
}

ResultadoLogin entrar(Login& login, const CamposFormulario& campos, const std::string& endereco) {
    Credenciais c;
    if (auto r = ler_credenciais(campos, c)) return std::move(*r);
    const std::string& chave_conta = c.chave_conta;
    // Once this returns zero the attempt stands as a failure. Any return added before conferir
    // must call descontar, or the user is penalised for a password nobody checked.
    auto espera = comecar_tentativa(login.limite, chave_conta, endereco, RelogioMonotono::now());
    if (espera > RelogioMonotono::duration::zero()) return recusa(DesfechoLogin::limitado, mensagem_limite(espera));
    // Desfaz a contagem (ocupado, erro: nada foi conferido).
    auto descontar = [&] { desfazer_tentativa(login.limite, chave_conta, endereco); };

    // The empty-hash test comes first, so no slot is taken on that path; a timed-out wait holds
    // none either. That is why Vaga is created only below this block.
    if (login.hash_falso.empty() || !login.vagas.try_acquire_for(login.regras.espera_vaga)) {
        descontar();
        return recusa(DesfechoLogin::ocupado, MSG_OCUPADO);
    }
    Vaga vaga{login.vagas};
    Resultado<ContaNoBanco> achou = buscar_conta(login.banco, c.email);
    if (!achou) {
        descontar();
        return recusa(DesfechoLogin::erro, MSG_ERRO);
    }
    const bool existe = achou->situacao == SituacaoConta::ok;
    // The hash is computed before existe is looked at. Returning early for an unknown account
    // would make its answer faster and reveal which e-mails are registered.
    bool certa = conferir(existe ? achou->conta.senha_hash : login.hash_falso, c.senha);
    if (!existe || !certa) return recusa(DesfechoLogin::recusado, MSG_INCORRETOS);
    // The clock is read again because waiting for the slot and hashing may have taken seconds
    // since the attempt began.
    tentativa_certa(login.limite, chave_conta, endereco, RelogioMonotono::now());
    ResultadoLogin r;
    r.desfecho = DesfechoLogin::sucesso;
    // The hash is wiped before the account moves into the result, so it does not travel on to the
    // code that builds the answer.
    achou->conta.senha_hash.clear();
    r.conta = std::move(achou->conta);
    return r;
}

std::string json_login(const ResultadoLogin& r) {
    nlohmann::ordered_json j;
    if (r.desfecho == DesfechoLogin::sucesso) {
        j = {{"status", "sucesso"},
             {"id", r.conta.id},
             {"nome", r.conta.nome},
             {"moedas_kdx", r.conta.moedas_kdx},
             {"moedas_vrt", r.conta.moedas_vrt}};
    } else {
        j = {{"status", "erro"}, {"mensagem", r.mensagem}};
    }
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string escapar_html(const std::string& texto) {
    std::string s;
    s.reserve(texto.size());
    for (char c : texto) {
        switch (c) {
            // Each input character is handled once, so the "&" of an inserted entity is not
            // escaped again. Both quote characters are covered because pagina_login also puts text
            // inside an attribute.
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            case '\'': s += "&#39;"; break;
            default: s.push_back(c);
        }
    }
    return s;
}

std::string pagina_login(const ResultadoLogin* r, const std::string& email_digitado) {
    // The null test here is what allows the success branch to dereference r without checking
    // again.
    const bool entrou = r && r->desfecho == DesfechoLogin::sucesso;
    std::string p =
        "<!DOCTYPE html>\n"
        "<html lang=\"pt-BR\">\n"
        "<head>\n"
        "<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    p += entrou ? "<title>Clube KDX: sua conta</title>\n" : "<title>Entrar no Clube KDX</title>\n";
    p += "</head>\n<body>\n<main>\n";
    if (entrou) {
        const Conta& c = r->conta;
        p += "<h1>Clube KDX: sua conta</h1>\n";
        p += "<p role=\"status\">Você entrou como " + escapar_html(c.nome) + ".</p>\n";
        p += "<dl>\n";
        p += "<dt>Nome</dt><dd>" + escapar_html(c.nome) + "</dd>\n";
        p += "<dt>Moedas KDX</dt><dd>" + std::to_string(c.moedas_kdx) + "</dd>\n";
        p += "<dt>Moedas VRT</dt><dd>" + std::to_string(c.moedas_vrt) + "</dd>\n";
        p += "</dl>\n";
        p += "<p><a href=\"\">Entrar com outra conta</a></p>\n";
    } else {
        p += "<h1>Entrar no Clube KDX</h1>\n";
        if (r) p += "<p role=\"alert\">" + escapar_html(r->mensagem) + "</p>\n";
        // Sem action: o formulário volta para este mesmo endereço.
        p += "<form method=\"post\">\n";
        // The e-mail comes back filled in after a refusal, but the password does not. maxlength
        // counts UTF-16 units while validar_email counts bytes, so the server check is still
        // needed for accented text.
        p += "<p><label for=\"email\">E-mail</label>\n"
             "<input id=\"email\" name=\"email\" type=\"email\" autocomplete=\"username\" required maxlength=\"" +
             std::to_string(EMAIL_MAXIMO) + "\" value=\"" + escapar_html(email_digitado) + "\"></p>\n";
        p += "<p><label for=\"senha\">Senha</label>\n"
             "<input id=\"senha\" name=\"senha\" type=\"password\" autocomplete=\"current-password\" required></p>\n";
        p += "<p><button type=\"submit\">Entrar</button></p>\n";
        p += "</form>\n";
    }
    p += "</main>\n</body>\n</html>\n";
    return p;
}
