#!/usr/bin/env bash
# Auditoria de acessibilidade do manual do jogador, rodada à mão (não entra no
# ./test.sh: baixa pacotes e abre um navegador). O Chromium do Debian abre o
# manual pelo file:// sem rede e o axe-core confere as regras WCAG 2.2 A e AA
# como um leitor de tela encontra a página.
#
# Uso: scripts/auditar_manual.sh [arquivo.html]     (padrão: manual/manual.html)
# Os pacotes do npm ficam fora do repositório, em $AXE_DIR (padrão:
# ~/.cache/brejaval/axe). Sai com 1 quando há alguma violação.
set -euo pipefail
cd "$(dirname "$0")/.."
MANUAL=$(realpath "${1:-manual/manual.html}")
AXE_DIR=${AXE_DIR:-$HOME/.cache/brejaval/axe}

if ! command -v chromium >/dev/null; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq chromium
fi
mkdir -p "$AXE_DIR"
if [ ! -d "$AXE_DIR/node_modules/axe-core" ] || [ ! -d "$AXE_DIR/node_modules/puppeteer-core" ]; then
  (cd "$AXE_DIR" && { [ -f package.json ] || npm init -y >/dev/null; } &&
    npm install --no-audit --no-fund axe-core@4 puppeteer-core >/dev/null)
fi

PERFIL=$(mktemp -d)
trap 'rm -rf "$PERFIL"' EXIT
cat > "$AXE_DIR/auditar.cjs" <<'JS'
// Abre a página num Chromium sem rede e roda o axe-core com as regras WCAG 2.2 A e AA.
const fs = require('fs');
const puppeteer = require('puppeteer-core');
const axe = require('axe-core');
const [arquivo, perfil] = process.argv.slice(2);
(async () => {
  const navegador = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: perfil,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  try {
    const pagina = await navegador.newPage();
    // Nada de fora: qualquer pedido que não seja o próprio arquivo é recusado e contado.
    const externos = [];
    await pagina.setRequestInterception(true);
    pagina.on('request', (r) => {
      if (r.url().startsWith('file://')) return r.continue();
      externos.push(r.url());
      return r.abort();
    });
    await pagina.goto('file://' + arquivo, { waitUntil: 'load' });
    await pagina.addScriptTag({ content: axe.source });
    const r = await pagina.evaluate(() => axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'] },
    }));
    for (const v of r.violations) {
      console.log(`VIOLAÇÃO ${v.id} (${v.impact}): ${v.help}`);
      for (const n of v.nodes) console.log(`  ${n.target.join(' ')}: ${n.failureSummary.replace(/\n/g, ' ')}`);
    }
    for (const u of externos) console.log(`RECURSO EXTERNO: ${u}`);
    console.log(`axe-core ${r.testEngine.version}: ${r.passes.length} regras passaram, ` +
                `${r.violations.length} violações, ${r.incomplete.length} a conferir à mão, ` +
                `${r.inapplicable.length} sem aplicação`);
    for (const v of r.incomplete) console.log(`  a conferir: ${v.id}: ${v.help} (${v.nodes.length})`);
    process.exitCode = r.violations.length || externos.length ? 1 : 0;
  } finally {
    await navegador.close();
  }
})().catch((e) => { console.error(e); process.exit(2); });
JS
node "$AXE_DIR/auditar.cjs" "$MANUAL" "$PERFIL"
