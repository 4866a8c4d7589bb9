#pragma once
// Texto UTF-8: o único leitor de caracteres do jogo e do site, aparar e caixa ASCII.
// Só depende da biblioteca padrão e, para categoria e caixa dos caracteres, do
// ICU (no Windows, da API do sistema), para que o site também o use.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Um caractere lido de um texto UTF-8.
struct CaractereUtf8 {
    char32_t ponto = 0;   // U+FFFD quando a sequência é inválida
    bool valido = false;  // false: sobrelonga, substituto, além de U+10FFFF ou cortada
};

// Lê o caractere que começa no byte `i` (i < tamanho) e avança `i` até o próximo.
// Uma sequência inválida conta como um caractere só: a maior parte inicial
// que poderia ser válida, ou um byte.
CaractereUtf8 ler_caractere(std::string_view texto, std::size_t& i);

// true quando o texto todo é UTF-8 bem formado.
bool utf8_valido(std::string_view texto);
// Caracteres de um texto UTF-8 bem formado; nada quando não é.
std::optional<std::size_t> contar_utf8(std::string_view texto);
// Caracteres do texto; cada sequência inválida conta como um.
std::size_t contar_caracteres(std::string_view texto);
// Os primeiros `n` caracteres do texto; sequências inválidas viram U+FFFD.
std::string utf8_prefixo(std::string_view texto, std::size_t n);
// O texto sem o último caractere (vazio continua vazio).
std::string sem_ultimo_caractere(std::string_view texto);
// O texto em UTF-16; sequências inválidas viram U+FFFD.
std::u16string utf8_para_utf16(std::string_view texto);
// true quando o texto não é vazio, é UTF-8 válido e todo caractere é
// imprimível: nada de controle, formato, substituto, uso privado, não
// atribuído ou separador que não seja o espaço comum.
bool texto_imprimivel(std::string_view texto);

// Tira espaços em branco ASCII (espaço, \t, \n, \r, \f, \v) das duas pontas.
std::string aparar(std::string_view texto);
// Letras ASCII em minúsculas; o resto fica como está.
std::string minusculas_ascii(std::string_view texto);
// Minúsculas e maiúsculas pelas regras do Unicode (sem idioma); sequências inválidas viram U+FFFD.
std::string minusculas_unicode(std::string_view texto);
std::string maiusculas_unicode(std::string_view texto);
