// Testes da camada de plataforma e do texto UTF-8 que valem nos dois
// sistemas: compilado para Linux (ICU, fontconfig) e para Windows (API do
// Windows, rodando no Wine), com a mesma tabela de casos. Sem GoogleTest, para
// ligar só plataforma.cpp e texto.cpp.
//
// Uso: plataforma_windows_teste <pasta temporária> [DLL de fala a carregar]

#include "core/plataforma.h"
#include "core/texto.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
int falhas = 0;

void conferir(bool ok, const std::string& o_que) {
    if (!ok) {
        ++falhas;
        std::cout << "FALHOU: " << o_que << "\n";
    }
}

// O leitor de core/texto: no Linux a categoria vem do ICU, no Windows da API
// do sistema; o passo pelos bytes é o mesmo código nos dois.
void categorias_e_utf8() {
    struct Caso {
        const char* texto;
        bool imprimivel;
    } casos[] = {
        {"a", true},          {"ç", true},         {" ", true},          {"€", true},          {"😀", true},
        {"Herói 2", true},    {"日本", true},      {"\t", false},        {"\x7f", false},      {"\u00a0", false},
        {"\u2003", false},    {"\u2028", false},   {"\u2029", false},    {"\u200b", false},    {"\u00ad", false},
        {"\ufeff", false},    {"\ue000", false},   {"\U000F0000", false}, {"\u0378", false},   {"a\tb", false},
        {"\xff", false},      {"\xc3", false},     {"\xed\xa0\x80", false}, {"\xc0\xaf", false}, {"", false},
    };
    for (const auto& c : casos)
        conferir(texto_imprimivel(c.texto) == c.imprimivel, std::string("imprimível: ") + c.texto);

    // Onde termina o caractere lido a partir de `de`, e se era válido.
    struct Passo {
        const char* texto;
        std::size_t de, proximo;
        bool valido;
    } passos[] = {
        {"aç😀", 0, 1, true}, {"aç😀", 1, 3, true}, {"aç😀", 3, 7, true}, {"\xc3" "a", 0, 1, false},
        {"\xe2\x82", 0, 2, false}, {"\xed\xa0\x80", 0, 1, false}, {"\xf4\x90\x80\x80", 0, 1, false},
    };
    for (const auto& p : passos) {
        std::size_t i = p.de;
        const bool valido = ler_caractere(p.texto, i).valido;
        conferir(i == p.proximo && valido == p.valido,
                 std::string("ler_caractere(") + p.texto + ", " + std::to_string(p.de) + ")");
    }

    struct Recuo {
        const char* texto;
        const char* sem_ultimo;
    } recuos[] = {
        {"aç", "a"}, {"a😀", "a"}, {"a\x80", "a"}, {"açã", "aç"}, {"x", ""},
    };
    for (const auto& r : recuos)
        conferir(sem_ultimo_caractere(r.texto) == r.sem_ultimo, std::string("sem_ultimo_caractere(") + r.texto + ")");
    conferir(utf8_para_utf16("a😀") == u"a\U0001F600", "utf8_para_utf16 com par substituto");
    // Caixa pelas regras do Unicode: ICU no Linux, LCMapStringEx no Windows.
    conferir(minusculas_unicode("AÇÃO Ñ Ω 1") == "ação ñ ω 1", "minusculas_unicode");
    conferir(maiusculas_unicode("ação ñ ω 1") == "AÇÃO Ñ Ω 1", "maiusculas_unicode");
    conferir(maiusculas_unicode("a\xff") == "A\uFFFD", "maiusculas_unicode com UTF-8 inválido");
}

void arquivos_e_ambiente(const std::filesystem::path& pasta) {
    // Nome com acentos: no Windows só passa se o caminho for UTF-16 de ponta a ponta.
    std::filesystem::path arquivo = pasta / caminho_utf8("configuração ção.json");
    std::FILE* f = abrir_arquivo_c(arquivo, "wb");
    conferir(f != nullptr, "abrir_arquivo_c com acentos");
    if (f) {
        std::fputs("{\"nome\": \"Herói\"}", f);
        conferir(std::fflush(f) == 0 && sincronizar_arquivo(f).empty(), "sincronizar_arquivo");
        std::fclose(f);
    }
    std::ifstream ler(arquivo, std::ios::binary);
    std::string lido((std::istreambuf_iterator<char>(ler)), std::istreambuf_iterator<char>());
    conferir(lido == "{\"nome\": \"Herói\"}", "ler de volta o arquivo com acentos");

#ifdef _WIN32
    _wputenv_s(L"BREJAVAL_TESTE_AMBIENTE", L"C:\\Users\\Jo\u00e3o\\AppData");
#else
    setenv("BREJAVAL_TESTE_AMBIENTE", "C:\\Users\\João\\AppData", 1);
#endif
    conferir(ler_ambiente("BREJAVAL_TESTE_AMBIENTE") == "C:\\Users\\João\\AppData", "ler_ambiente em UTF-8");
    conferir(ler_ambiente("BREJAVAL_TESTE_NAO_EXISTE").empty(), "ler_ambiente ausente");
}

// A hora local segue o fuso do processo (TZ), que cada CRT lê do seu jeito.
void hora_local() {
#ifdef _WIN32
    _putenv_s("TZ", "BRT3");
    _tzset();
#else
    setenv("TZ", "BRT3", 1);
    tzset();
#endif
    // 2024-03-05 02:00:00 UTC: três horas a oeste, ainda é o dia anterior.
    const std::string lida = data_hora_local(1709604000);
    conferir(lida == "2024-03-04 23:00:00", "data_hora_local no fuso TZ: " + lida);
}

void executavel_pilha_e_sinais() {
    conferir(std::filesystem::exists(caminho_executavel()), "caminho_executavel existe");
    auto pilha = pilha_de_chamadas();
    conferir(!pilha.empty(), "pilha_de_chamadas tem quadros");
    std::string nome = caminho_executavel().filename().string();
    bool tem_modulo = false;
    for (const auto& q : pilha) tem_modulo = tem_modulo || q.find(nome) != std::string::npos;
    conferir(tem_modulo, "pilha_de_chamadas nomeia o módulo");
    conferir(descricao_sinal(SIGSEGV) == "Segmentation fault", "descricao_sinal(SIGSEGV)");
    std::cout << "fonte Arial: \"" << arquivo_de_fonte("Arial", false) << "\"\n";
    std::cout << "pilha:\n";
    for (const auto& q : pilha) std::cout << q << "\n";
}

void biblioteca_de_fala(const std::filesystem::path& dll) {
    Resultado<BibliotecaDinamica> carregada = carregar_biblioteca(dll);
    conferir(carregada && carregada->identificador != nullptr, "carregar_biblioteca: " + carregada.erro);
    const BibliotecaDinamica bib = carregada ? *carregada : BibliotecaDinamica{};
    auto cancelar = reinterpret_cast<unsigned long (*)()>(simbolo_biblioteca(bib, "nvdaController_cancelSpeech"));
    auto falar = reinterpret_cast<unsigned long (*)(const char16_t*)>(simbolo_biblioteca(bib, "nvdaController_speakText"));
    conferir(cancelar && falar, "as duas funções exportadas");
    conferir(simbolo_biblioteca(bib, "nao_existe") == nullptr, "símbolo ausente dá nulo");
    if (cancelar && falar) {
        // Sem voz instalada a função devolve um código de erro; nunca trava.
        std::cout << "falar: " << falar(u"Teste da fala.") << ", cancelar: " << cancelar() << "\n";
    }
    // A espera que o jogo faz ao sair: as duas bibliotecas a exportam, e ela
    // volta dentro do prazo mesmo sem voz ou sem serviço.
    auto esperar = reinterpret_cast<int (*)(int)>(simbolo_biblioteca(bib, "fala_nvda_esperar_fila"));
    conferir(esperar != nullptr, "fala_nvda_esperar_fila exportada");
    if (esperar) std::cout << "esperar a fila: " << esperar(2000) << "\n";
#ifdef _WIN32
    // As outras duas do cliente do leitor, só na biblioteca do Windows: sem
    // leitor nenhum escutando, o teste responde "não está rodando" (nunca 0)
    // e o braille não trava.
    auto testar = reinterpret_cast<unsigned long (*)()>(simbolo_biblioteca(bib, "nvdaController_testIfRunning"));
    auto braille =
        reinterpret_cast<unsigned long (*)(const char16_t*)>(simbolo_biblioteca(bib, "nvdaController_brailleMessage"));
    conferir(testar && braille, "testIfRunning e brailleMessage exportadas");
    if (testar && braille) {
        conferir(testar() != 0, "testIfRunning sem leitor");
        std::cout << "braille: " << braille(u"Teste do braille.") << "\n";
    }
#endif
}
}  // namespace

int main(int argc, char** argv) {
    preparar_console();
    if (argc < 2) {
        std::cout << "uso: plataforma_windows_teste <pasta temporária> [DLL de fala]\n";
        return 2;
    }
    categorias_e_utf8();
    std::filesystem::create_directories(caminho_utf8(argv[1]));
    arquivos_e_ambiente(caminho_utf8(argv[1]));
    hora_local();
    executavel_pilha_e_sinais();
    if (argc > 2) biblioteca_de_fala(caminho_utf8(argv[2]));
    std::cout << (falhas ? "FALHAS: " + std::to_string(falhas) : std::string("OK")) << "\n";
    std::fflush(stdout);
    // Sai sem destrutores: a thread da voz da DLL pode estar rodando.
    std::_Exit(falhas ? 1 : 0);
}
