#pragma once
// Pequenas rotinas de texto dos serviços online (UTF-8, espaços, caixa).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

// true quando o texto é UTF-8 bem formado (sem sobrelongos nem substitutos).
bool utf8_valido(std::string_view texto);
// Os primeiros `n` caracteres do texto; bytes inválidos viram U+FFFD.
std::string utf8_prefixo(std::string_view texto, std::size_t n);
// Tira espaços em branco ASCII das duas pontas.
std::string aparar(std::string_view texto);
// Letras ASCII em minúsculas; o resto fica como está.
std::string minusculas_ascii(std::string_view texto);

// Texto de um valor JSON para falar ou mostrar: texto como está, nulo ou
// ausente vira o fallback, o resto como JSON numa linha.
std::string texto_de_valor(const nlohmann::ordered_json& valor, const std::string& fallback);
// Minúsculas e maiúsculas pelas regras do Unicode (sem idioma); UTF-8 inválido vira U+FFFD.
std::string minusculas_unicode(std::string_view texto);
std::string maiusculas_unicode(std::string_view texto);
