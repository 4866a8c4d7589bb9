#!/usr/bin/env bash
# Vazão do site do jogo lado a lado com o script PHP de referência (nginx +
# php-fpm do Debian), na mesma rodada: mesmo certificado ECDSA P-256, mesmas 60
# linhas no ranking, wrk com 2 threads e 16 conexões, em HTTPS no loopback.
#
# Uso: bench/site_comparacao.sh BUILD [SCRIPT_PHP] [SEGUNDOS]
#   BUILD       pasta de compilação (com site/brejaval_site)
#   SCRIPT_PHP  o script de referência (padrão /work/shared/peers/ranking.php)
#   SEGUNDOS    duração de cada medida (padrão 10)
# PORTA_SITE e PORTA_PEER escolhem as portas; com RESULTADO=arquivo as medidas
# vão também para esse arquivo, uma "chave=valor" por linha (bench/run lê).
#
# Mede: GET da lista e POST de pontuação (gravada com synchronous=FULL), com
# keep-alive e com "Connection: close" (um handshake TLS por pedido, como o
# jogo faz), e quanto demora um GET ver.txt enquanto 100 conexões lentas
# gotejam. Instala o que falta (apt-get) e sobe e derruba o nginx e o php-fpm
# ele mesmo, numa pasta temporária.
#
# Os POST vêm de muitos endereços, como de muitos jogadores: o site aceita 30
# pontuações de uma vez por endereço. O wrk roda com bench/wrk/origens_loopback
# (LD_PRELOAD), que faz cada conexão sair de um 127.x.y.z novo, e no
# keep-alive cada conexão (uma por thread do wrk) manda 25 e fecha.
set -euo pipefail

BUILD=$(realpath "${1:?Uso: $0 BUILD [SCRIPT_PHP] [SEGUNDOS]}")
PEER=$(realpath "${2:-/work/shared/peers/ranking.php}")
DURACAO=${3:-10}
FONTE=$(cd "$(dirname "$0")/.." && pwd)
SITE_BIN=$BUILD/site/brejaval_site
PORTA_SITE=${PORTA_SITE:-18460}
PORTA_PEER=${PORTA_PEER:-18461}
PHP=php8.2

[ -x "$SITE_BIN" ] || { echo "Falta $SITE_BIN (compile o alvo brejaval_site)" >&2; exit 2; }
[ -f "$PEER" ] || { echo "Falta o script de referência $PEER" >&2; exit 2; }

# --- pacotes
PACOTES=(wrk nginx-light "$PHP-fpm" "$PHP-sqlite3" "$PHP-mbstring" sqlite3 curl openssl g++)
faltando=()
for p in "${PACOTES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || faltando+=("$p")
done
if [ ${#faltando[@]} -gt 0 ]; then
    echo "Instalando: ${faltando[*]}"
    SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${faltando[@]}" >/dev/null
fi

# --- pasta de trabalho, que o www-data alcança (o fsync custa o que custa
# no disco dela: /tmp em tmpfs não mede a durabilidade)
TRAB=$(mktemp -d "${TMPDIR:-/tmp}/brejaval-bench-site.XXXXXX")
chmod 755 "$TRAB"
PIDS=()
limpar() {
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
    done
    [ -f "$TRAB/nginx.pid" ] && kill "$(cat "$TRAB/nginx.pid")" 2>/dev/null || true
    [ -f "$TRAB/fpm.pid" ] && kill "$(cat "$TRAB/fpm.pid")" 2>/dev/null || true
    sleep 0.5
    [ -n "${MANTER:-}" ] || rm -rf "$TRAB"
}
trap limpar EXIT

# Certificado ECDSA P-256 da PKI de teste, o mesmo nos dois servidores.
bash "$FONTE/site/testes/gerar_pki.sh" "$TRAB/pki" >/dev/null
CERT=$TRAB/pki/servidor.pem
CHAVE=$TRAB/pki/servidor.key
mkdir -p "$TRAB/arquivos" "$TRAB/peer"
printf '1.0.0' > "$TRAB/arquivos/ver.txt"
g++ -std=c++20 -O2 -shared -fPIC -o "$TRAB/origens.so" "$FONTE/bench/wrk/origens_loopback.cpp" -ldl

# 60 linhas iguais nos dois bancos.
linhas_sql() {
    local tabela=$1 i
    echo "BEGIN;"
    for i in $(seq 1 60); do
        echo "INSERT INTO $tabela (nome, pontos, onda) VALUES ('Jogador $i', $((i * 137 % 5000)), $((i % 9 + 1)));"
    done
    echo "COMMIT;"
}

# --- nosso site
"$SITE_BIN" --porta "$PORTA_SITE" --banco "$TRAB/site.db" --arquivos "$TRAB/arquivos" \
    --cert "$CERT" --chave "$CHAVE" > "$TRAB/site.out" 2> "$TRAB/site.log" &
PIDS+=($!)
SITE_PID=$!
for _ in $(seq 50); do grep -q "Servidor ouvindo" "$TRAB/site.out" 2>/dev/null && break; sleep 0.1; done
grep -q "Servidor ouvindo" "$TRAB/site.out" || { cat "$TRAB/site.log" >&2; exit 1; }
# Linhas gravadas pelo próprio servidor (a lista em memória se refaz a cada POST).
for i in $(seq 1 60); do
    curl -sk -o /dev/null --interface "127.0.9.$i" --data "nome=Jogador+$i&pontos=$((i * 137 % 5000))&onda=$((i % 9 + 1))" \
        "https://127.0.0.1:$PORTA_SITE/brejaval/ranking.php"
done

# --- par de referência: php-fpm e nginx como www-data
cp "$PEER" "$TRAB/peer/ranking.php"
sqlite3 "$TRAB/peer/peer.db" "CREATE TABLE IF NOT EXISTS scores (id INTEGER PRIMARY KEY, nome TEXT, pontos INTEGER, onda INTEGER);"
linhas_sql scores | sqlite3 "$TRAB/peer/peer.db"
chown -R www-data:www-data "$TRAB/peer"
cat > "$TRAB/fpm.conf" <<EOF
[global]
pid = $TRAB/fpm.pid
error_log = $TRAB/fpm.log
daemonize = yes
[peer]
user = www-data
group = www-data
listen = $TRAB/fpm.sock
listen.owner = www-data
listen.group = www-data
pm = static
pm.max_children = 8
clear_env = yes
env[RANKING_DB] = $TRAB/peer/peer.db
EOF
"/usr/sbin/php-fpm${PHP#php}" --fpm-config "$TRAB/fpm.conf"
cat > "$TRAB/nginx.conf" <<EOF
user www-data;
worker_processes auto;
pid $TRAB/nginx.pid;
error_log $TRAB/nginx.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $TRAB/peer;
    server {
        listen 127.0.0.1:$PORTA_PEER ssl;
        ssl_certificate $CERT;
        ssl_certificate_key $CHAVE;
        ssl_protocols TLSv1.2 TLSv1.3;
        keepalive_requests 1000000;
        location = /brejaval/ranking.php {
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME $TRAB/peer/ranking.php;
            fastcgi_pass unix:$TRAB/fpm.sock;
        }
    }
}
EOF
nginx -c "$TRAB/nginx.conf"
sleep 0.5
for p in "$PORTA_SITE" "$PORTA_PEER"; do
    n=$(curl -sk "https://127.0.0.1:$p/brejaval/ranking.php" | grep -o '"nome"' | wc -l || true)
    [ "$n" = 50 ] || { echo "O servidor da porta $p não devolveu 50 linhas ($n)" >&2; cat "$TRAB"/*.log >&2; exit 1; }
done

cat > "$TRAB/post.lua" <<'EOF'
wrk.method = "POST"
wrk.body = "nome=Bench&pontos=123&onda=4"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
EOF
# Keep-alive de muitos jogadores: cada thread do wrk tem uma conexão, que
# manda 25 pontuações (abaixo da rajada de 30) e fecha na última.
cat "$TRAB/post.lua" - > "$TRAB/post_rodizio.lua" <<'EOF'
local feitos = 0
local comum = wrk.format()
local fechar = {}
for nome, valor in pairs(wrk.headers) do fechar[nome] = valor end
fechar["Connection"] = "close"
local ultimo = wrk.format(nil, nil, fechar)
request = function()
    feitos = feitos + 1
    if feitos % 25 == 0 then return ultimo end
    return comum
end
EOF

RODADA=0
medir() {  # chave, porta, extras do wrk... -> pedidos por segundo em R[chave], erros em R[chave_erros]
    local chave=$1 porta=$2; shift 2
    local threads=2
    # Com o rodízio, uma conexão por thread.
    [[ " $* " == *post_rodizio* ]] && threads=16
    # Cada rodada sai de uma faixa própria de endereços.
    RODADA=$((RODADA + 1))
    ORIGENS_INICIO=$((RODADA * 1000000)) LD_PRELOAD="$TRAB/origens.so" \
        wrk -t"$threads" -c16 -d"${DURACAO}s" "$@" "https://127.0.0.1:$porta/brejaval/ranking.php" \
        > "$TRAB/wrk_$chave.txt" 2>&1 || true
    R[$chave]=$(awk '/Requests\/sec/ {printf "%d", $2}' "$TRAB/wrk_$chave.txt")
    # Respostas fora de 2xx/3xx e erros de socket: uma vazão feita de recusas não vale.
    R[${chave}_erros]=$(awk '/Non-2xx/ {n += $NF} /Socket errors/ {gsub(/,/, ""); n += $4 + $6 + $8 + $10} END {print n + 0}' "$TRAB/wrk_$chave.txt")
}

declare -A R
for caso in lista post fechar post_fechar; do
    case $caso in
        lista) extras=() ;;
        post) extras=(-s "$TRAB/post_rodizio.lua") ;;
        fechar) extras=(-H "Connection: close") ;;
        post_fechar) extras=(-s "$TRAB/post.lua" -H "Connection: close") ;;
    esac
    medir "site_$caso" "$PORTA_SITE" "${extras[@]}"
    medir "peer_$caso" "$PORTA_PEER" "${extras[@]}"
done

# ver.txt enquanto 100 conexões gotejam o início de um handshake TLS.
LENTO=$(python3 - "$PORTA_SITE" <<'EOF'
import socket, subprocess, sys, time
porta = int(sys.argv[1])
lentas = []
for i in range(100):
    s = socket.socket()
    s.bind(("127.0.0.%d" % (2 + i % 4), 0))
    s.connect(("127.0.0.1", porta))
    s.send(b"\x16\x03\x01\x02\x00")
    lentas.append(s)
time.sleep(1)
for s in lentas:
    try: s.send(b"\x01")
    except OSError: pass
t = time.time()
r = subprocess.run(["curl", "-sk", "-m", "15", "-o", "/dev/null", "-w", "%{http_code}",
                    "https://127.0.0.1:%d/brejaval/ver.txt" % porta], capture_output=True, text=True)
print("%.3f s (status %s)" % (time.time() - t, r.stdout))
EOF
)

RSS=$(awk '/VmRSS/ {print $2 " " $3}' "/proc/$SITE_PID/status")
if [ -n "${RESULTADO:-}" ]; then
    {
        for chave in "${!R[@]}"; do echo "$chave=${R[$chave]}"; done
        echo "lento_s=$(echo "$LENTO" | awk '{print $1}')"
        echo "lento_status=$(echo "$LENTO" | sed -n 's/.*status \([0-9]*\).*/\1/p')"
        echo "rss_kb=$(echo "$RSS" | awk '{print $1}')"
    } > "$RESULTADO"
fi
razao() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1fx", a / b; else print "-" }'; }
echo
echo "Site x par PHP (wrk -c16, ${DURACAO}s cada, HTTPS, ECDSA P-256, 60 linhas; POST de endereços 127.x.y.z"
echo "sempre novos: 25 por conexão no keep-alive, um no \"Connection: close\")"
printf "%-34s %10s %10s %8s\n" "medida" "site" "PHP" "razão"
printf "%-34s %10s %10s %8s\n" "GET lista, keep-alive (req/s)" "${R[site_lista]}" "${R[peer_lista]}" "$(razao "${R[site_lista]}" "${R[peer_lista]}")"
printf "%-34s %10s %10s %8s\n" "POST pontuação, keep-alive (req/s)" "${R[site_post]}" "${R[peer_post]}" "$(razao "${R[site_post]}" "${R[peer_post]}")"
printf "%-34s %10s %10s %8s\n" "GET, Connection: close (req/s)" "${R[site_fechar]}" "${R[peer_fechar]}" "$(razao "${R[site_fechar]}" "${R[peer_fechar]}")"
printf "%-34s %10s %10s %8s\n" "POST, Connection: close (req/s)" "${R[site_post_fechar]}" "${R[peer_post_fechar]}" "$(razao "${R[site_post_fechar]}" "${R[peer_post_fechar]}")"
echo "GET ver.txt com 100 conexões lentas: $LENTO"
echo "Memória residente do site ao fim: $RSS"
