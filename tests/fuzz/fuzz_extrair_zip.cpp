// A extração de pacotes de atualização montados a partir da entrada: nomes
// com "..", absolutos, com unidade ou ':', links simbólicos, tamanhos que
// mentem (ZIP64 inclusive), nomes repetidos, arquivos do jogador e bytes
// trocados depois de montado. A raiz do jogo fica numa pasta temporária
// funda; nada pode aparecer fora dela, e os arquivos do jogador não mudam.

#include "apoio_fuzz.h"

#include "core/pacote_atualizacao.h"
#include "core/texto.h"
#include "online/atualizador.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

using fuzz::exigir;

namespace {

// Raiz do jogo a três níveis da pasta temporária, para que até "../../.."
// ainda caia dentro dela, e uma pasta irmã que precisa ficar vazia.
struct Pastas {
    fs::path base = fuzz::pasta_temporaria();
    fs::path acima = base / "n1" / "n2";
    fs::path raiz = acima / "raiz";
    fs::path irma = acima / "irma";
};
const Pastas& pastas() {
    static const Pastas p;
    return p;
}

struct EntradaZip {
    std::string nome;        // no diretório central
    std::string nome_local;  // no cabeçalho local (normalmente o mesmo)
    std::string dados;       // como vão no pacote
    std::string original;    // os bytes que a entrada descompacta
    uint16_t metodo = 0;
    uint16_t flags = 0;
    uint16_t feito_por = 20;
    uint32_t atributos = 0;
    uint32_t crc = 0;
    uint64_t tamanho_real = 0;
    bool zip64 = false;
    bool pasta = false;
};

void le16(std::string& s, uint32_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(std::string& s, uint32_t v) {
    le16(s, v & 0xFFFF);
    le16(s, v >> 16);
}
void le64(std::string& s, uint64_t v) {
    le32(s, static_cast<uint32_t>(v));
    le32(s, static_cast<uint32_t>(v >> 32));
}

std::string extra_zip64(const EntradaZip& e) {
    if (!e.zip64) return {};
    std::string x;
    le16(x, 0x0001);
    le16(x, 16);
    le64(x, e.tamanho_real);
    le64(x, e.dados.size());
    return x;
}

std::string montar_zip(const std::vector<EntradaZip>& entradas) {
    std::string zip, central;
    for (const EntradaZip& e : entradas) {
        const auto deslocamento = static_cast<uint32_t>(zip.size());
        const std::string extra = extra_zip64(e);
        // Do "versão necessária" ao tamanho do extra: igual nos dois cabeçalhos, menos o nome.
        auto comum = [&](std::string& s, const std::string& nome) {
            le16(s, e.zip64 ? 45 : 20);
            le16(s, e.flags);
            le16(s, e.metodo);
            le16(s, 0);
            le16(s, 0x21);
            le32(s, e.crc);
            le32(s, e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.dados.size()));
            le32(s, e.zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.tamanho_real));
            le16(s, static_cast<uint32_t>(nome.size()));
            le16(s, static_cast<uint32_t>(extra.size()));
        };
        le32(zip, 0x04034b50);
        comum(zip, e.nome_local);
        zip += e.nome_local + extra + e.dados;

        le32(central, 0x02014b50);
        le16(central, e.feito_por);
        comum(central, e.nome);
        le16(central, 0);  // comentário
        le16(central, 0);  // disco
        le16(central, 0);  // atributos internos
        le32(central, e.atributos);
        le32(central, deslocamento);
        central += e.nome + extra;
    }
    const auto inicio_central = static_cast<uint32_t>(zip.size());
    zip += central;
    le32(zip, 0x06054b50);
    le16(zip, 0);
    le16(zip, 0);
    le16(zip, static_cast<uint32_t>(entradas.size()));
    le16(zip, static_cast<uint32_t>(entradas.size()));
    le32(zip, static_cast<uint32_t>(central.size()));
    le32(zip, inicio_central);
    le16(zip, 0);
    return zip;
}

std::string deflate_cru(const std::string& dados) {
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string saida(deflateBound(&z, dados.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(dados.data()));
    z.avail_in = static_cast<uInt>(dados.size());
    z.next_out = reinterpret_cast<Bytef*>(saida.data());
    z.avail_out = static_cast<uInt>(saida.size());
    deflate(&z, Z_FINISH);
    saida.resize(z.total_out);
    deflateEnd(&z);
    return saida;
}

std::string pedaco_de_nome(FuzzedDataProvider& in) {
    static const std::vector<std::string> pedacos = {
        "..", ".", "", "a", "b", "sons", "game", "brejaval", "config.json", "CONFIG.JSON", "ranking_local.json",
        "Ranking_Cache.json", "ranking.log", "falha.LOG", "temp_update.zip", ".atualizando", ".dados", "novos",
        "antigos", "pronto", "C:", "c:..", "D:mal.dll", "a:b", "irma", "raiz", "n2", "...", ".. ", " ..",
        "%2e%2e", "\xc3\xa7\xc3\xa3o", "\xff\xfe", "con", "nul.txt", "AUX .ogg", "com1", "Lpt9.dll",
        "COM\xc2\xb2", "conout$", "PROGRA~1", "BREJAV~1.EXE", "a.", "b ", "com10", "a~b"};
    const auto i = in.ConsumeIntegralInRange<std::size_t>(0, pedacos.size());
    return i < pedacos.size() ? pedacos[i] : in.ConsumeRandomLengthString(8);
}

std::string nome_de_entrada(FuzzedDataProvider& in) {
    static const std::vector<std::string> inicios = {
        "", "", "/", "\\", "C:", "C:\\", "c:/", "\\\\servidor\\pasta\\", "//", "../", "..\\..\\", "../../../"};
    std::string nome = inicios[in.ConsumeIntegralInRange<std::size_t>(0, inicios.size() - 1)];
    // Caminho absoluto até a pasta irmã, como a raiz do jogo o veria.
    if (in.ConsumeIntegralInRange<int>(0, 15) == 0) nome = pastas().irma.string() + "/";
    const int partes = in.ConsumeIntegralInRange<int>(1, 5);
    for (int p = 0; p < partes; ++p) {
        if (p) nome += in.ConsumeBool() ? "/" : "\\";
        nome += pedaco_de_nome(in);
    }
    return nome;
}

EntradaZip entrada_gerada(FuzzedDataProvider& in, const std::vector<EntradaZip>& anteriores) {
    EntradaZip e;
    if (!anteriores.empty() && in.ConsumeIntegralInRange<int>(0, 5) == 0) {
        e.nome = anteriores[in.ConsumeIntegralInRange<std::size_t>(0, anteriores.size() - 1)].nome;
    } else {
        e.nome = nome_de_entrada(in);
    }
    if (in.ConsumeIntegralInRange<int>(0, 7) == 0) e.nome += "/";
    e.pasta = !e.nome.empty() && (e.nome.back() == '/' || e.nome.back() == '\\');
    e.nome_local = in.ConsumeIntegralInRange<int>(0, 15) == 0 ? nome_de_entrada(in) : e.nome;
    e.original = in.ConsumeRandomLengthString(48);
    if (in.ConsumeBool()) e.flags |= 0x0800;  // nome em UTF-8

    switch (in.ConsumeIntegralInRange<int>(0, 5)) {
        case 0:
        case 1:
        case 2:
            e.dados = e.original;
            break;
        case 3:
            e.metodo = 8;
            e.dados = deflate_cru(e.original);
            break;
        case 4:
            e.metodo = 8;
            e.dados = in.ConsumeRandomLengthString(24);
            break;
        default:
            e.metodo = in.ConsumeIntegral<uint16_t>();
            e.dados = e.original;
            break;
    }
    e.crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.original.data()), static_cast<uInt>(e.original.size())));
    e.tamanho_real = e.original.size();

    // Quem fez o pacote (Unix ou não) e o tipo do arquivo nos atributos.
    static const uint32_t modos[] = {0100644, 0100755, 0120777, 040755, 0120000, 0};
    const auto sistema = in.ConsumeIntegralInRange<int>(0, 3);
    if (sistema == 0) {
        e.feito_por = (3u << 8) | 20;
        const auto m = in.ConsumeIntegralInRange<std::size_t>(0, std::size(modos));
        const uint32_t modo = m < std::size(modos) ? modos[m] : in.ConsumeIntegral<uint16_t>();
        e.atributos = modo << 16;
    } else if (sistema == 1) {
        e.feito_por = 20;
        e.atributos = e.pasta ? 0x10 : 0x20;
    } else if (sistema == 2) {
        e.feito_por = in.ConsumeIntegral<uint16_t>();
        e.atributos = in.ConsumeIntegral<uint32_t>();
    }

    // Tamanhos e CRC que mentem.
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
            e.tamanho_real = 0xFFFFFFFFu;
            break;
        case 1:
            e.tamanho_real += 1;
            break;
        case 2:
            e.crc ^= 1;
            break;
        case 3:
            e.zip64 = true;
            break;
        case 4:
            e.zip64 = true;
            e.tamanho_real = uint64_t{1} << in.ConsumeIntegralInRange<int>(32, 63);
            break;
        default:
            break;
    }
    return e;
}

// O que há num caminho: o tipo e, num arquivo comum, os bytes. O tipo fica
// à parte dos bytes: um arquivo que contém "<link>" continua um arquivo.
struct Item {
    enum class Tipo { arquivo, pasta, link, outro };
    Tipo tipo = Tipo::arquivo;
    std::string bytes;
    bool operator==(const Item&) const = default;
};
const Item PASTA{Item::Tipo::pasta, {}};
Item arquivo(std::string bytes) { return {Item::Tipo::arquivo, std::move(bytes)}; }
using Retrato = std::map<std::string, Item>;

// Tudo o que há debaixo de `pasta`, pelo caminho relativo. Nunca segue links.
Retrato retrato(const fs::path& pasta) {
    Retrato r;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(pasta, ec))) return r;
    for (auto it = fs::recursive_directory_iterator(pasta, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(pasta).generic_string();
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_symlink(st)) {
            r[rel] = {Item::Tipo::link, {}};
        } else if (fs::is_directory(st)) {
            r[rel] = PASTA;
        } else if (fs::is_regular_file(st)) {
            std::ifstream f(it->path(), std::ios::binary);
            r[rel] = arquivo(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()));
        } else {
            r[rel] = {Item::Tipo::outro, {}};
        }
    }
    exigir(!ec, "a pasta temporária pode ser percorrida");
    return r;
}

void gravar(const fs::path& caminho, const std::string& conteudo) {
    fs::create_directories(caminho.parent_path());
    std::ofstream(caminho, std::ios::binary) << conteudo;
}

// A raiz de cada rodada: um jogo instalado com arquivos do jogador.
void preparar_raiz() {
    const Pastas& p = pastas();
    fs::remove_all(p.base / "n1");
    fs::create_directories(p.irma);
    gravar(p.raiz / "brejaval", "executável velho");
    gravar(p.raiz / "sons" / "game" / "tiro.wav", "RIFF velho");
    gravar(p.raiz / "config.json", "{\n    \"player_name\": \"Ana\"\n}");
    gravar(p.raiz / "ranking.log", "[2026-01-01 00:00:00] linha\n");
    gravar(p.raiz / "ranking_local.json", "[]");
    gravar(p.raiz / ".dados" / "Torvelim" / "brejaval" / "config.json", "{}");
}

// Só os arquivos do jogador, sem pastas (a pasta de preparo fica de fora: ela é da instalação).
Retrato do_jogador(const Retrato& tudo) {
    Retrato r;
    const std::string preparo(pacote_atualizacao::PASTA_PREPARO);
    for (const auto& [rel, item] : tudo) {
        if (rel == preparo || rel.rfind(preparo + "/", 0) == 0) continue;
        // Uma pasta de nome "config.json" no meio de um caminho não é do jogador.
        if (item != PASTA && pacote_atualizacao::arquivo_do_jogador(rel)) r[rel] = item;
    }
    return r;
}

// Nada fora da raiz: acima dela só o esqueleto, e a irmã vazia.
void conferir_fora_da_raiz() {
    const Pastas& p = pastas();
    Retrato fora;
    for (const auto& [rel, item] : retrato(p.base)) {
        if (rel == "n1/n2/raiz") exigir(item == PASTA, "a raiz do jogo continua uma pasta");
        else if (rel.rfind("n1/n2/raiz/", 0) != 0) fora[rel] = item;
    }
    const Retrato esqueleto = {{"n1", PASTA}, {"n1/n2", PASTA}, {"n1/n2/irma", PASTA}};
    if (fora != esqueleto) {
        for (const auto& [rel, item] : fora) {
            if (!esqueleto.count(rel)) std::fprintf(stderr, "Fora da raiz: %s\n", rel.c_str());
        }
        for (const auto& [rel, item] : esqueleto) {
            if (!fora.count(rel)) std::fprintf(stderr, "Sumiu de fora da raiz: %s\n", rel.c_str());
        }
    }
    exigir(fora == esqueleto, "nada foi gravado fora da raiz do jogo");
}

bool tem_link(const Retrato& tudo) {
    for (const auto& [rel, item] : tudo) {
        if (item.tipo == Item::Tipo::link) return true;
    }
    return false;
}

std::string visivel(const std::string& s) {
    std::string r;
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            r.push_back(static_cast<char>(c));
        } else {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            r += b;
        }
    }
    return r;
}

// Para quem investiga um caso que quebrou: o pacote e o que mudou na raiz.
void explicar(const std::vector<EntradaZip>& entradas, const std::string& erro,
              const Retrato& antes, const Retrato& depois) {
    std::fprintf(stderr, "Pacote com %zu entradas; extração: %s\n", entradas.size(),
                 erro.empty() ? "ok" : visivel(erro).c_str());
    for (const EntradaZip& e : entradas) {
        std::fprintf(stderr, "  [%s] local [%s] método %u feito_por %04x atributos %08x %zu bytes%s\n",
                     visivel(e.nome).c_str(), visivel(e.nome_local).c_str(), e.metodo, e.feito_por, e.atributos,
                     e.original.size(), e.zip64 ? " zip64" : "");
    }
    for (const auto& [rel, item] : depois) {
        auto a = antes.find(rel);
        if (a == antes.end()) std::fprintf(stderr, "  novo: %s\n", visivel(rel).c_str());
        else if (a->second != item) std::fprintf(stderr, "  mudou: %s\n", visivel(rel).c_str());
    }
    for (const auto& [rel, item] : antes) {
        if (!depois.count(rel)) std::fprintf(stderr, "  sumiu: %s\n", visivel(rel).c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    FuzzedDataProvider in(dados, tamanho);
    std::vector<EntradaZip> entradas;
    const int quantas = in.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < quantas && in.remaining_bytes() > 0; ++i) entradas.push_back(entrada_gerada(in, entradas));
    std::string zip = montar_zip(entradas);
    // Bytes trocados depois de montado: cabeçalhos e diretório quebrados.
    const int trocas = in.ConsumeIntegralInRange<int>(0, 3) == 0 ? in.ConsumeIntegralInRange<int>(1, 3) : 0;
    for (int t = 0; t < trocas && !zip.empty(); ++t) {
        zip[in.ConsumeIntegralInRange<std::size_t>(0, zip.size() - 1)] = static_cast<char>(in.ConsumeIntegral<uint8_t>());
    }

    // Às vezes um teto pequeno para o que o pacote descompacta.
    const long long limite = in.ConsumeBool() ? in.ConsumeIntegralInRange<long long>(0, 200)
                                              : instalacao::EXPANSAO_MAXIMA_PACOTE * MAXIMO_BYTES_ZIP_ATUALIZACAO;

    const Pastas& p = pastas();
    preparar_raiz();
    const auto antes = retrato(p.raiz);
    const std::string erro = instalacao::extrair_zip(zip, p.raiz, "9.9.9", limite);
    conferir_fora_da_raiz();
    auto depois = retrato(p.raiz);
    static const bool detalhes = std::getenv("BREJAVAL_FUZZ_DETALHES") != nullptr;
    if (detalhes || do_jogador(depois) != do_jogador(antes)) explicar(entradas, erro, antes, depois);
    exigir(do_jogador(depois) == do_jogador(antes), "os arquivos do jogador ficam como estavam");
    exigir(!tem_link(depois), "a extração não cria links simbólicos");

    const fs::path preparo = p.raiz / std::string(pacote_atualizacao::PASTA_PREPARO);
    if (erro.empty()) {
        exigir(!fs::exists(preparo), "uma instalação completa não deixa a pasta de preparo");
        // O que a instalação gravou cabe no teto, e nada tem nome que o Windows não grave.
        long long gravados = 0;
        for (const auto& [rel, item] : depois) {
            auto a = antes.find(rel);
            if (item.tipo == Item::Tipo::arquivo && (a == antes.end() || a->second != item))
                gravados += static_cast<long long>(item.bytes.size());
            if (a != antes.end()) continue;
            for (const fs::path& parte : fs::path(rel)) {
                exigir(pacote_atualizacao::motivo_nome_proibido(parte.string()).empty(),
                       "nenhum nome proibido no Windows é gravado");
            }
        }
        exigir(gravados <= limite, "a instalação grava no máximo o teto do pacote descompactado");
        // Nomes que não são UTF-8, ou com controles, a libzip lê como CP437
        // (0x07 vira "•"), e um NUL ela troca por espaço: esses pacotes ficam
        // sem a conferência de conteúdo.
        bool nomes_utf8 = true;
        for (const EntradaZip& e : entradas) {
            nomes_utf8 = nomes_utf8 && utf8_valido(e.nome) &&
                         std::none_of(e.nome.begin(), e.nome.end(), [](char c) {
                             return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
                         });
        }
        if (trocas == 0 && nomes_utf8) {
            // Cada arquivo do pacote está na raiz com o conteúdo da última entrada de mesmo caminho.
            std::map<std::string, std::string> esperados;
            for (const EntradaZip& e : entradas) {
                const Resultado<fs::path> rel = instalacao::caminho_seguro_entrada(e.nome);
                exigir(static_cast<bool>(rel), "um pacote aceito não tem caminho recusado");
                const std::string texto = rel->generic_string();
                if (e.pasta || texto.empty() || pacote_atualizacao::arquivo_do_jogador(texto)) continue;
                esperados[texto] = e.original;
            }
            for (const auto& [rel, conteudo] : esperados) {
                if (!depois.count(rel) || depois[rel] != arquivo(conteudo)) {
                    std::fprintf(stderr, "Esperado em %s: [%s]\n", visivel(rel).c_str(), visivel(conteudo).c_str());
                    explicar(entradas, erro, antes, depois);
                }
                exigir(depois.count(rel) && depois[rel] == arquivo(conteudo),
                       "o arquivo instalado tem o conteúdo do pacote");
            }
        }
    } else if (!fs::exists(preparo / "pronto")) {
        // Recusado ou falho antes de ficar pronto: a raiz está como antes.
        exigir(depois == antes, "um pacote que falha antes de ficar pronto não muda nada");
    } else {
        // Parou depois de pronto: a próxima abertura termina a troca (ou
        // falha de novo, como um arquivo onde o jogo tem pasta); em qualquer
        // caso nada sai da raiz nem toca no que é do jogador.
        [[maybe_unused]] const auto retomada = instalacao::retomar_instalacao(p.raiz);
        conferir_fora_da_raiz();
        depois = retrato(p.raiz);
        exigir(do_jogador(depois) == do_jogador(antes), "a retomada não toca nos arquivos do jogador");
        exigir(!tem_link(depois), "a retomada não cria links simbólicos");
    }
    return 0;
}
