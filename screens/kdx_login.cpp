#include "screens/kdx_login.h"

#include "screens/kdx_login_costura.h"

#include "core/arquivos.h"
#include "core/acolhedor.h"
#include "core/config.h"
#include "core/constantes.h"
#include "core/fala.h"
#include "core/json.h"
#include "core/plataforma.h"
#include "core/tentativas.h"
#include "core/texto.h"
#include "online/enderecos.h"
#include "online/http.h"
#include "core/ajuda_teclas.h"
#include "core/cores.h"
#include "screens/ui_utils.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace kdx {

const std::vector<std::string> OPCOES_LOGIN_KDX = {
    "Entrar com email e senha", "Ouvir status da conta", "Abrir login no navegador", "Sair da conta", "Voltar",
};

const std::vector<std::string> CHAVES_SESSAO_KDX = {
    "kdx_logado", "kdx_id", "kdx_nome", "kdx_email", "kdx_moedas", "kdx_vrt_coins",
};

namespace {

enum Opcao { ENTRAR, STATUS, NAVEGADOR, SAIR_DA_CONTA, VOLTAR };

constexpr int TENTATIVAS_LOGIN = 3;
constexpr long PRAZO_LOGIN_S = 15;
constexpr uint32_t PAUSA_ENTRE_TENTATIVAS_MS = 1500;
constexpr int MAX_EMAIL = 80;
constexpr int MAX_SENHA = 80;

using namespace cores::login_kdx;

// Ganchos de teste; só a thread principal os usa.
std::string g_url_teste;
std::function<bool(const std::string&)> g_navegador_teste;

const std::string& url_login_api() { return g_url_teste.empty() ? URL_API_LOGIN_KDX : g_url_teste; }

bool e_https(const std::string& url) { return minusculas_ascii(url.substr(0, 8)) == "https://"; }

// Letra ou algarismo ASCII, ou byte de um caractere UTF-8 (as letras acentuadas).
bool parte_de_palavra(char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

// Um servidor que ecoa o formulário não faz a senha parar no log nem na
// fala: some a senha como foi digitada e como foi no corpo do pedido, onde
// ela aparece como palavra inteira (ou valor inteiro). Dentro de outra
// palavra ela fica: uma senha curta não estraga o que o jogador ouve
// ("Senha incorreta" com a senha "e").
std::string sem_senha(std::string texto, const std::string& senha) {
    if (senha.empty()) return texto;
    const std::string no_corpo = codificar_formulario({{"s", senha}}).substr(2);
    for (const std::string& forma : {senha, no_corpo}) {
        for (auto pos = texto.find(forma); pos != std::string::npos;) {
            const std::size_t fim = pos + forma.size();
            // Uma ponta da senha que não é letra já separa por si.
            const bool inteira =
                (pos == 0 || !parte_de_palavra(forma.front()) || !parte_de_palavra(texto[pos - 1])) &&
                (fim == texto.size() || !parte_de_palavra(forma.back()) || !parte_de_palavra(texto[fim]));
            if (inteira) {
                texto.replace(pos, forma.size(), "***");
                pos = texto.find(forma, pos + 3);
            } else {
                pos = texto.find(forma, pos + 1);
            }
        }
    }
    return texto;
}

// Membro de um objeto, ou nulo quando falta.
ordered_json membro(const ordered_json& obj, const char* nome) {
    auto it = obj.find(nome);
    return it == obj.end() ? ordered_json(nullptr) : *it;
}

// Membro guardado como veio; o padrão quando falta.
ordered_json membro_ou(const ordered_json& obj, const char* nome, ordered_json padrao) {
    auto it = obj.find(nome);
    return it == obj.end() ? padrao : *it;
}

bool sessao_ativa() { return config.ler_bool("kdx_logado", false); }

// Uma tentativa: a resposta lida como JSON, ou a falha.
Resultado<ordered_json> tentar(int n, const std::string& email, const std::string& senha) {
    _registrar_log("Tentativa " + std::to_string(n) + " de login para " + email);
    const std::string& url = url_login_api();
    if (!e_https(url)) return Erro{"o login só é enviado por HTTPS: " + url};
    OpcoesHttp opcoes;
    opcoes.cabecalhos = {{"User-Agent", USER_AGENT_KDX}, {"Content-Type", "application/x-www-form-urlencoded"}};
    opcoes.prazo_conexao_s = PRAZO_LOGIN_S;
    opcoes.prazo_leitura_s = PRAZO_LOGIN_S;
    RespostaHttp resposta = http_post_formulario(url, {{"email", email}, {"senha", senha}}, opcoes);
    if (!resposta.ok) return Erro{sem_senha(resposta.erro, senha)};
    // Do corpo, só o tamanho vai ao log: um servidor que ecoa a senha pode
    // devolvê-la em qualquer forma (escapada em JSON, "\u00e1"...), e nenhuma
    // máscara pega todas.
    _registrar_log("Status HTTP: " + std::to_string(resposta.status) + " | Resposta: " +
                   std::to_string(resposta.corpo.size()) + " bytes");
    if (resposta.status >= 400) return Erro{"status HTTP " + std::to_string(resposta.status)};
    try {
        return ler_json(resposta.corpo);
    } catch (const std::exception&) {
        // A mensagem do leitor cita o trecho lido do corpo: fica de fora pelo mesmo motivo.
        return Erro{"resposta não é JSON"};
    }
}

// A tela: título, estado da conta e as cinco opções.
void desenhar(const Tela& tela, int selecionado) {
    limpar_tela(tela, FUNDO);
    TTF_Font* grande = fonte("Arial", 34, true);
    desenhar_texto_centrado(tela, "LOGIN CLUBE KDX", grande, COR_TITULO, 90);
    desenhar_texto_centrado(tela, linha_status_kdx(), fonte("Arial", 24), COR_STATUS, 160);
    for (int i = 0; i < static_cast<int>(OPCOES_LOGIN_KDX.size()); ++i) {
        desenhar_texto_centrado(tela, OPCOES_LOGIN_KDX[static_cast<std::size_t>(i)], grande,
                                i == selecionado ? BRANCO : COR_APAGADA, 230 + 55 * i);
    }
}

// "Entrar com email e senha": as duas entradas e o login.
void entrar_com_email_e_senha(Tela& tela, Relogio& relogio) {
    std::string salvo = config.ler_texto("kdx_email", "");
    std::string email = entrar_texto(tela, relogio, "Digite seu e-mail K D X. Atual: " + (salvo.empty() ? "vazio" : salvo),
                                     MAX_EMAIL);
    if (email.empty()) {
        falar("Login cancelado.");
        return;
    }
    std::string senha = entrar_senha(tela, relogio, "Digite sua senha do Clube K D X:", MAX_SENHA);
    if (senha.empty()) {
        falar("Login cancelado.");
        return;
    }
    concluir_login(email, senha, &tela, &relogio);
}

}  // namespace

void _registrar_log(const std::string& mensagem) { registrar_linha(ARQUIVO_LOG_KDX(), mensagem); }

Resultado<ordered_json> _login_api(const std::string& email, const std::string& senha) {
    Resultado<ordered_json> r = Erro{"login interrompido pela saída do jogo"};
    repetir_tentativas(TENTATIVAS_LOGIN, PAUSA_ENTRE_TENTATIVAS_MS, [&](int n) {
        r = tentar(n, email, senha);
        if (r) return true;
        // Largado pela saída do jogo (espera cancelada): nada mais vai ao log.
        if (!parada_pedida()) _registrar_log("Falha na tentativa " + std::to_string(n) + ": " + r.erro);
        return false;
    });
    return r;
}

void _salvar_sessao_kdx(const ordered_json& dados, const std::string& email) {
    config.definir("kdx_logado", true);
    config.definir("kdx_id", membro_ou(dados, "id", nullptr));
    config.definir("kdx_nome", membro_ou(dados, "nome", ""));
    config.definir("kdx_email", email);
    config.definir("kdx_moedas", membro_ou(dados, "moedas_kdx", 0));
    config.definir("kdx_vrt_coins", membro_ou(dados, "moedas_vrt", 0));
    ordered_json nome = membro(dados, "nome");
    if (nome.is_string() && !nome.get<std::string>().empty()) config.definir("player_name", nome);
}

void _logout_kdx() {
    if (!sessao_ativa()) {
        falar("Nenhuma conta conectada.");
        return;
    }
    for (const auto& chave : CHAVES_SESSAO_KDX) config.remover(chave);
    salvar();
    falar("Conta desconectada do Clube K D X.");
}

void _falar_status_login() {
    if (!sessao_ativa()) {
        falar("Nenhuma conta do Clube K D X conectada.");
        return;
    }
    falar("Logado no Clube K D X como " + texto_de_valor(config.ler("kdx_nome"), "desconhecido") + ". Moedas K D X " +
          texto_de_valor(config.ler("kdx_moedas"), "0") + ". Moedas V R T " +
          texto_de_valor(config.ler("kdx_vrt_coins"), "0") + ".");
}

std::string linha_status_kdx() {
    if (!sessao_ativa()) return "Nenhuma conta conectada";
    return "Conectado: " + texto_de_valor(config.ler("kdx_nome"), "desconhecido");
}

void concluir_login(const std::string& email_digitado, const std::string& senha, Tela* tela, Relogio* relogio) {
    falar("Conectando ao Clube K D X.");
    const std::string email = aparar(email_digitado);
    std::optional<Resultado<ordered_json>> resposta = aguardar_rede<Resultado<ordered_json>>(
        tela, relogio, [email, senha] { return _login_api(email, senha); }, true);
    if (!resposta) {
        // O pedido segue solto; a resposta dele, quando vier, não é guardada.
        falar("Login cancelado.");
        return;
    }
    Resultado<ordered_json>& r = *resposta;
    if (!r || !r->is_object()) {
        falar("Erro ao conectar com o Clube K D X. Verifique kdx_login.log.");
        _registrar_log("Erro final de login: " + (r ? std::string("a resposta não é um objeto JSON") : r.erro));
        return;
    }
    const ordered_json status = membro(*r, "status");
    if (status.is_string() && status.get<std::string>() == "sucesso") {
        _salvar_sessao_kdx(*r, email);
        salvar();
        falar("Login concluído com sucesso. Bem-vindo " + texto_de_valor(membro(*r, "nome"), "jogador") +
              ". Você tem " + texto_de_valor(membro(*r, "moedas_kdx"), "0") + " moedas K D X e " +
              texto_de_valor(membro(*r, "moedas_vrt"), "0") + " moedas V R T.");
        return;
    }
    // Uma mensagem vazia não diria nada ao jogador.
    std::string mensagem = aparar(texto_de_valor(membro(*r, "mensagem"), ""));
    falar(mensagem.empty() ? std::string("Não foi possível entrar.") : sem_senha(mensagem, senha));
}

void abrir_pagina_login() {
    if (g_navegador_teste) {
        g_navegador_teste(URL_LOGIN_KDX);
    } else {
        // O aviso é o mesmo, abrindo ou não: o jogador confere no navegador.
        (void)abrir_navegador(URL_LOGIN_KDX);
    }
    falar("Página de login aberta no navegador padrão.");
}

}  // namespace kdx

costura::UrlLogin::UrlLogin(std::string url) : troca(kdx::g_url_teste, std::move(url)) {}
costura::Navegador::Navegador(FuncaoNavegador abrir) : troca(kdx::g_navegador_teste, std::move(abrir)) {}

using namespace kdx;

namespace {
const TeclasMenu& teclas() {
    static const TeclasMenu tabela{
        ajuda::LOGIN_KDX,
        {
            menu_falado::setas("escolhem a opção"),
            menu_falado::enter("confirma"),
            menu_falado::escape("volta ao menu principal"),
            // Atendida pela espera do login (core/acolhedor.h).
            linha_so_na_ajuda<MenuAberto>("Escape, durante uma espera pela rede", "desiste da espera"),
            linha_f1<MenuAberto>(),
        }};
    return tabela;
}
}  // namespace

AjudaTela ajuda_login_kdx() { return ajuda_da_tabela(teclas()); }

void abrir_login_kdx(Tela& tela, Relogio& relogio) {
    MenuFalado menu;
    menu.entradas = OPCOES_LOGIN_KDX;
    menu.saudacao = "Login Clube K D X. Use as setas para navegar.";
    menu.desenhar = desenhar;
    menu.ao_confirmar = [](Tela& t, Relogio& r, int selecionado) {
        switch (selecionado) {
            case ENTRAR:
                entrar_com_email_e_senha(t, r);
                break;
            case STATUS:
                _falar_status_login();
                break;
            case NAVEGADOR:
                abrir_pagina_login();
                break;
            case SAIR_DA_CONTA:
                _logout_kdx();
                break;
            case VOLTAR:
                return Resposta::sair;
            default:
                break;
        }
        return Resposta::continuar;
    };
    menu.ao_escape = [] {
        // Modo acolhedor: o menu principal espera esta despedida ser dita.
        falar_resultado("Voltando ao menu principal.");
        return Resposta::sair;
    };
    menu.teclas = &teclas();
    rodar_menu_falado(tela, relogio, menu);
}
