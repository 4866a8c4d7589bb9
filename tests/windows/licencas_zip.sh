#!/usr/bin/env bash
# Confere o zip de lançamento: o LICENCAS-TERCEIROS.txt vai na pasta do jogo,
# com o crédito da FreeType, e cada DLL de terceiros do zip (as da raiz da
# pasta; a library/ é a nossa biblioteca de fala) tem a sua seção, numa
# linha "Arquivos:".
#
# Uso: tests/windows/licencas_zip.sh <zip>
set -euo pipefail
ZIP=${1:?uso: $0 <zip>}
[ -f "$ZIP" ] || { echo "zip não existe: $ZIP" >&2; exit 1; }

LICENCAS=$(unzip -p "$ZIP" brejaval/LICENCAS-TERCEIROS.txt) || {
  echo "o zip não traz brejaval/LICENCAS-TERCEIROS.txt" >&2
  exit 1
}
falhas=0
grep -q "The FreeType Project" <<<"$LICENCAS" || { echo "falta o crédito da FreeType" >&2; falhas=1; }
ARQUIVOS=$(grep '^Arquivos: ' <<<"$LICENCAS" | sed 's/^Arquivos: //; s/, /\n/g')
dlls=$(unzip -Z1 "$ZIP" | awk -F/ 'NF == 2 && $1 == "brejaval" && tolower($2) ~ /\.dll$/ {print $2}')
[ -n "$dlls" ] || { echo "nenhuma DLL na raiz do zip" >&2; falhas=1; }
for dll in $dlls; do
  if ! grep -qxF "$dll" <<<"$ARQUIVOS"; then
    echo "a DLL $dll não tem seção no LICENCAS-TERCEIROS.txt" >&2
    falhas=1
  fi
done
# Cada seção traz um texto de licença de verdade, não só o cabeçalho.
secoes=$(grep -c '^Arquivos: ' <<<"$LICENCAS")
licencas=$(grep -ciE '^(License|Licen[cs]e:|Copyright|Permission is hereby granted)' <<<"$LICENCAS" || true)
[ "$licencas" -ge "$secoes" ] || { echo "seções sem texto de licença ($licencas para $secoes)" >&2; falhas=1; }
[ $falhas = 0 ] && echo "licenças do zip: $(wc -w <<<"$dlls") DLLs, $secoes seções"
exit $falhas
