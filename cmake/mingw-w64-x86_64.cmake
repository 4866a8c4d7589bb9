# Compilação cruzada para Windows 64 bits com o MinGW-w64 do Debian, na
# variante de threads POSIX (std::thread e std::mutex funcionam).
# BREJAVAL_WINDOWS_PREFIX aponta para as bibliotecas já compiladas para Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLA x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLA}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLA}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLA}-windres)
set(CMAKE_AR ${MINGW_TRIPLA}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLA}-gcc-ranlib-posix CACHE FILEPATH "")

# Variáveis que passam para os testes de compilação do CMake.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BREJAVAL_WINDOWS_PREFIX)
if(NOT BREJAVAL_WINDOWS_PREFIX AND DEFINED ENV{BREJAVAL_WINDOWS_PREFIX})
  set(BREJAVAL_WINDOWS_PREFIX $ENV{BREJAVAL_WINDOWS_PREFIX})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLA} ${BREJAVAL_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# O pkg-config só enxerga os .pc compilados para Windows, nunca os do Linux.
if(BREJAVAL_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${BREJAVAL_WINDOWS_PREFIX}/lib/pkgconfig:${BREJAVAL_WINDOWS_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

