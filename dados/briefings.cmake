# Os textos dos briefings têm uma fonte só, dados/briefings.txt: o gerador de
# sons os grava falados e este passo os põe num cabeçalho para a tabela de
# missões do jogo (screens/missoes.cpp inclui "dados/briefings.h").
set(BRIEFINGS_TXT ${CMAKE_SOURCE_DIR}/dados/briefings.txt)
set(BRIEFINGS_H ${CMAKE_BINARY_DIR}/gerado/dados/briefings.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRIEFINGS_TXT})

file(STRINGS ${BRIEFINGS_TXT} linhas_briefing ENCODING UTF-8 REGEX "^[^#]")
set(itens_briefing "")
set(esperado 1)
foreach(linha IN LISTS linhas_briefing)
  if(NOT linha MATCHES "^([0-9]+)\\|([^|]+\\.mp3)\\|([^|]+)$")
    message(FATAL_ERROR "dados/briefings.txt: linha fora do formato número|arquivo.mp3|texto: ${linha}")
  endif()
  set(id ${CMAKE_MATCH_1})
  set(audio ${CMAKE_MATCH_2})
  set(texto ${CMAKE_MATCH_3})
  if(NOT id EQUAL esperado)
    message(FATAL_ERROR "dados/briefings.txt: esperava o briefing ${esperado}, achei ${id}")
  endif()
  math(EXPR esperado "${esperado} + 1")
  string(REPLACE "\\" "\\\\" texto "${texto}")
  string(REPLACE "\"" "\\\"" texto "${texto}")
  string(APPEND itens_briefing "    {${id}, \"${audio}\", \"${texto}\"},\n")
endforeach()
math(EXPR total_briefings "${esperado} - 1")

file(CONFIGURE OUTPUT ${BRIEFINGS_H} @ONLY CONTENT
"// Gerado pelo CMake a partir de dados/briefings.txt; não editar.
#pragma once

#include <array>
#include <string_view>

// Um briefing: número da missão, gravação em sons/game e texto.
struct TextoBriefing {
    int id;
    std::string_view audio;
    std::string_view texto;
};

// Os briefings, em ordem, do primeiro (id 1) ao último.
inline constexpr std::array<TextoBriefing, @total_briefings@> TEXTOS_BRIEFING{{
@itens_briefing@}};
")
