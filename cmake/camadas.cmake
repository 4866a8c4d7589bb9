# As camadas do jogo: uma biblioteca estática por pasta (brejaval_<pasta>),
# ligada só às pastas que ela usa, que ficam embaixo dela. A tabela das
# chamadas a brejaval_camada no fim deste arquivo é a mesma do teste
# tests/core/camadas_teste.cpp, que a confere.
#
# Uma biblioteca estática não recusa sozinha uma chamada que sobe (a ordem da
# ligação às vezes a deixa passar). Por isso, no Linux, cada pasta vira também
# uma biblioteca compartilhada de conferência (camada_<pasta>), feita dos
# mesmos objetos e ligada com --no-undefined só às camadas de baixo: uma
# função de cima chamada de baixo para a compilação. Nada é recompilado; só
# há uma ligação a mais por pasta. Sob os sanitizadores e no Windows ela fica
# de fora: o código é o mesmo da compilação normal do Linux.
if(NOT DEFINED BREJAVAL_CONFERIR_CAMADAS)
  set(BREJAVAL_CONFERIR_CAMADAS ON)
  if(WIN32 OR BREJAVAL_SANITIZE OR BREJAVAL_TSAN)
    set(BREJAVAL_CONFERIR_CAMADAS OFF)
  endif()
endif()

# brejaval_camada(pasta [USA pastas...] [EXTERNAS bibliotecas...])
# USA: as pastas de baixo que ela chama diretamente (as delas vêm junto).
function(brejaval_camada pasta)
  cmake_parse_arguments(CAMADA "" "" "USA;EXTERNAS" ${ARGN})
  file(GLOB fontes CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${pasta}/*.cpp)
  # O ponto de entrada é do executável, não da biblioteca.
  list(REMOVE_ITEM fontes ${CMAKE_SOURCE_DIR}/lancador/main.cpp)
  set(alvo brejaval_${pasta})
  add_library(${alvo} STATIC ${fontes})
  target_include_directories(${alvo} PUBLIC ${CMAKE_SOURCE_DIR})
  target_compile_options(${alvo} PRIVATE ${BREJAVAL_AVISOS})
  target_link_libraries(${alvo} PUBLIC ${CAMADA_EXTERNAS})
  foreach(usada ${CAMADA_USA})
    target_link_libraries(${alvo} PUBLIC brejaval_${usada})
  endforeach()
  if(BREJAVAL_CONFERIR_CAMADAS)
    set(conferencia camada_${pasta})
    add_library(${conferencia} SHARED $<TARGET_OBJECTS:${alvo}>)
    target_link_libraries(${conferencia} PUBLIC ${CAMADA_EXTERNAS})
    foreach(usada ${CAMADA_USA})
      target_link_libraries(${conferencia} PUBLIC camada_${usada})
    endforeach()
    # Sem a depuração na saída: ninguém carrega estas bibliotecas.
    target_link_options(${conferencia} PRIVATE -Wl,--no-undefined -Wl,--strip-debug)
    set_target_properties(${conferencia} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/camadas)
  endif()
endfunction()

set(EXTERNAS_CORE PkgConfig::SDL2 PkgConfig::SDL2_MIXER PkgConfig::SDL2_TTF
  nlohmann_json::nlohmann_json Threads::Threads ${CMAKE_DL_LIBS})
if(WIN32)
  list(APPEND EXTERNAS_CORE dbghelp)
else()
  list(APPEND EXTERNAS_CORE PkgConfig::FONTCONFIG PkgConfig::ICU)
endif()

brejaval_camada(core EXTERNAS ${EXTERNAS_CORE})
brejaval_camada(world USA core)
brejaval_camada(ducks USA core)
brejaval_camada(online USA core EXTERNAS PkgConfig::CURL PkgConfig::LIBZIP PkgConfig::SODIUM)
brejaval_camada(player USA world ducks)
brejaval_camada(shops USA player)
brejaval_camada(match USA shops online)
brejaval_camada(screens USA match)
brejaval_camada(lancador USA screens)

# Os endereços entram só em constantes.cpp: trocar um deles recompila um arquivo.
set_source_files_properties(${CMAKE_SOURCE_DIR}/core/constantes.cpp PROPERTIES COMPILE_DEFINITIONS
  "BREJAVAL_SITE_BASE_URL=\"${BREJAVAL_SITE_BASE_URL}\";BREJAVAL_GAME_BASE_URL=\"${BREJAVAL_GAME_BASE_URL}\";BREJAVAL_UPDATE_PUBKEY=\"${BREJAVAL_UPDATE_PUBKEY}\";BREJAVAL_CA_BUNDLE=\"${BREJAVAL_CA_BUNDLE}\";BREJAVAL_UPDATE_MAX_BYTES=${BREJAVAL_UPDATE_MAX_BYTES}LL")
# Os textos dos briefings (dados/briefings.txt, a mesma fonte do gerador) são
# um cabeçalho gerado que só as telas incluem.
include(${CMAKE_SOURCE_DIR}/dados/briefings.cmake)
target_include_directories(brejaval_screens PRIVATE ${CMAKE_BINARY_DIR}/gerado)

# Tudo junto, para quem usa o jogo inteiro (testes, benchmarks).
add_library(brejaval_lib INTERFACE)
target_link_libraries(brejaval_lib INTERFACE brejaval_lancador)
