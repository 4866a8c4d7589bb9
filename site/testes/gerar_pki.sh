#!/usr/bin/env bash
# Chaves e certificados de teste do site, em SAIDA:
#   ca.pem, ca.key                 CA de teste (a que o jogo de teste confia)
#   servidor.pem, servidor.key     certificado do site assinado por ela
#   servidor_rsa.pem, .key         o mesmo com chave RSA (para a troca de chaves)
#   intruso_ca.pem, intruso_ca.key uma segunda CA, em que ninguém confia
#   intruso.pem, intruso.key       certificado do site assinado pela intrusa
#   atualizacao.seed, .pub         par Ed25519 das atualizações (64 dígitos hex cada)
# Os certificados valem para www.localhost, localhost e 127.0.0.1.
# Só cria o que falta: rodar de novo não muda nada.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "Uso: $0 SAIDA" >&2
    exit 2
fi
SAIDA=$1
umask 077
mkdir -p "$SAIDA"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

DIAS=3650
NOMES="subjectAltName=DNS:www.localhost,DNS:localhost,IP:127.0.0.1"

# Grava no temporário e só então põe no lugar: um arquivo pela metade nunca
# passa por pronto na próxima execução.
no_lugar() {
    mv -f "$1" "$SAIDA/$2"
}

chave_ec() {
    local nome=$1
    if [ ! -e "$SAIDA/$nome" ]; then
        openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$TMP/$nome" 2>/dev/null
        no_lugar "$TMP/$nome" "$nome"
    fi
}

ca() {
    local base=$1 titulo=$2
    chave_ec "$base.key"
    if [ ! -e "$SAIDA/$base.pem" ]; then
        openssl req -x509 -new -key "$SAIDA/$base.key" -sha256 -days "$DIAS" \
            -subj "/O=Brejaval testes/CN=$titulo" \
            -addext "basicConstraints=critical,CA:TRUE" \
            -addext "keyUsage=critical,keyCertSign,cRLSign" \
            -out "$TMP/$base.pem"
        no_lugar "$TMP/$base.pem" "$base.pem"
    fi
}

chave_rsa() {
    local nome=$1
    if [ ! -e "$SAIDA/$nome" ]; then
        openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$TMP/$nome" 2>/dev/null
        no_lugar "$TMP/$nome" "$nome"
    fi
}

certificado() {
    local base=$1 ca_base=$2 tipo=${3:-ec}
    chave_$tipo "$base.key"
    if [ ! -e "$SAIDA/$base.pem" ]; then
        openssl req -new -key "$SAIDA/$base.key" -subj "/O=Brejaval testes/CN=www.localhost" -out "$TMP/$base.csr"
        cat > "$TMP/$base.ext" <<EOF
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature$([ "$tipo" = rsa ] && echo ",keyEncipherment")
extendedKeyUsage=serverAuth
$NOMES
EOF
        openssl x509 -req -in "$TMP/$base.csr" -CA "$SAIDA/$ca_base.pem" -CAkey "$SAIDA/$ca_base.key" \
            -set_serial "0x$(openssl rand -hex 8)" -days "$DIAS" -sha256 \
            -extfile "$TMP/$base.ext" -out "$TMP/$base.pem" 2>/dev/null
        no_lugar "$TMP/$base.pem" "$base.pem"
    fi
}

hex_para_bin() {
    local h=$1 i
    for ((i = 0; i < ${#h}; i += 2)); do
        printf "\\x${h:i:2}"
    done
}

hex_dos_ultimos_32() {
    tail -c 32 | od -An -v -tx1 | tr -d ' \n'
}

ca ca "CA de teste"
certificado servidor ca
certificado servidor_rsa ca rsa
ca intruso_ca "CA intrusa"
certificado intruso intruso_ca

# Ed25519: a semente crua de 32 bytes é o fim da chave privada em DER, e a
# chave pública crua é o fim da pública em DER.
if [ ! -e "$SAIDA/atualizacao.seed" ] || [ ! -e "$SAIDA/atualizacao.pub" ]; then
    if [ -e "$SAIDA/atualizacao.seed" ]; then
        # Refaz só a pública, a partir da semente que já existe.
        hex_para_bin "302e020100300506032b657004220420$(tr -d ' \n' < "$SAIDA/atualizacao.seed")" \
            > "$TMP/atualizacao.der"
        openssl pkey -inform DER -in "$TMP/atualizacao.der" -out "$TMP/atualizacao.key"
    else
        openssl genpkey -algorithm ed25519 -out "$TMP/atualizacao.key"
        openssl pkey -in "$TMP/atualizacao.key" -outform DER | hex_dos_ultimos_32 > "$TMP/atualizacao.seed"
        no_lugar "$TMP/atualizacao.seed" atualizacao.seed
    fi
    openssl pkey -in "$TMP/atualizacao.key" -pubout -outform DER | hex_dos_ultimos_32 > "$TMP/atualizacao.pub"
    no_lugar "$TMP/atualizacao.pub" atualizacao.pub
fi

# Certificados e chaves públicas podem ser lidos por todos; chaves, só pelo dono.
chmod 644 "$SAIDA"/*.pem "$SAIDA/atualizacao.pub"
chmod 600 "$SAIDA"/*.key "$SAIDA/atualizacao.seed"
chmod 755 "$SAIDA"
