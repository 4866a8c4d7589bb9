#!/usr/bin/env python3
"""A tabela do bench/run: lê o JSON do Google Benchmark e as medidas do site
(chave=valor de site_comparacao.sh) e escreve uma linha por medida, com a meta
ao lado, a razão para o par PHP quando há uma e se a meta foi atingida."""

import argparse
import json
import os
import time

# Metas. As do site, da tecla ao som e do repouso no menu vêm das metas de
# desempenho do projeto; as outras são nossas, para uma máquina de 2 núcleos e
# um jogo a 30/60 quadros por segundo (o README diz quais).
META_INICIO_MS = 1500
META_REPOUSO_MENU_PCT = 1.0
META_PARTIDA_PCT = 5.0
META_QUADRO_MS = 1.0
META_RSS_MB = 150
META_TECLA_MS = 45
META_MAPA_MS = 2
META_PATOS_US = 20
META_VER_LENTO_S = 1.0
RAZAO_PEER = 5.0
META_SITE = {  # chave do site_comparacao.sh: (rótulo, pedidos por segundo)
    "lista": ("Site: GET lista, keep-alive", 10000),
    "post": ("Site: POST pontuação, keep-alive", 5000),
    "fechar": ("Site: GET lista, Connection: close", 3000),
    "post_fechar": ("Site: POST pontuação, Connection: close", 3000),
}


def num(v, casas=1):
    """Número à brasileira: vírgula decimal, espaço nos milhares."""
    texto = f"{v:,.{casas}f}"
    return texto.replace(",", " ").replace(".", ",")


def marca(ok):
    return "ok" if ok else "NÃO"


class Jogo:
    def __init__(self, caminho):
        self.por_nome = {}
        if caminho and os.path.exists(caminho):
            with open(caminho, encoding="utf-8") as f:
                dados = json.load(f)
            for b in dados.get("benchmarks", []):
                self.por_nome[b["name"]] = b

    def achar(self, prefixo):
        """O benchmark cujo nome começa com `prefixo` (os nomes levam /iterations:N...)."""
        for nome, b in self.por_nome.items():
            if nome == prefixo or nome.startswith(prefixo + "/"):
                return b
        return None

    def todos(self, prefixo):
        return [b for n, b in self.por_nome.items() if n.startswith(prefixo)]


def em_ms(b, campo="real_time"):
    fator = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b.get("time_unit", "ns")]
    return b[campo] * fator


def erro(b):
    if b is None:
        return "não medido"
    if b.get("error_occurred"):
        return "erro: " + b.get("error_message", "?")
    return None


def linhas_jogo(j):
    linhas = []  # (medida, valor, meta, PHP, razão, ok, nota)

    def linha(medida, b, valor_fn, meta_txt, ok_fn, nota_fn=lambda b: ""):
        e = erro(b)
        if e:
            linhas.append((medida, "—", meta_txt, "", "", "NÃO", e))
        else:
            v = valor_fn(b)
            linhas.append((medida, v[1], meta_txt, "", "", marca(ok_fn(v[0])), nota_fn(b)))

    inicio = j.achar("BM_Inicio")
    piso = j.achar("BM_PisoDecodificacao")

    def nota_inicio(b):
        partes = []
        if piso and not piso.get("error_occurred"):
            partes.append(f"piso de decodificação {num(em_ms(piso), 0)} ms "
                          f"({int(piso.get('arquivos', 0))} efeitos)")
        partes.append(f"média de {b['iterations']}, janela {b.get('label', '?')}")
        return "; ".join(partes)

    linha("Início até a fala de boas-vindas", inicio, lambda b: (em_ms(b), f"{num(em_ms(b), 0)} ms"),
          f"≤ {num(META_INICIO_MS, 0)} ms", lambda v: v <= META_INICIO_MS, nota_inicio)

    menu = j.achar("BM_RepousoMenuPrincipal/audio_dummy")
    piso_janela = j.achar("BM_RepousoPisoJanelaNua")

    def nota_menu(b):
        if piso_janela and not piso_janela.get("error_occurred"):
            return f"janela nua redesenhando a 30 qps: {num(piso_janela['cpu_pct_nucleo'])} %"
        return ""

    pct = lambda b: (b["cpu_pct_nucleo"], f"{num(b['cpu_pct_nucleo'])} % de um núcleo")
    linha("CPU em repouso, menu principal (Xvfb)", menu, pct, f"≤ {num(META_REPOUSO_MENU_PCT, 0)} %",
          lambda v: v <= META_REPOUSO_MENU_PCT, nota_menu)
    partida = j.achar("BM_RepousoPartida")
    linha("CPU, partida rodando sem teclas (Xvfb)", partida, pct, f"≤ {num(META_PARTIDA_PCT, 0)} %",
          lambda v: v <= META_PARTIDA_PCT, lambda b: "patos andando, sons e música no mixer")

    quadro = j.achar("BM_QuadroPartida")
    linha("CPU por quadro da partida", quadro, lambda b: (em_ms(b, "cpu_time"), f"{num(em_ms(b, 'cpu_time'), 3)} ms"),
          f"≤ {num(META_QUADRO_MS, 0)} ms", lambda v: v <= META_QUADRO_MS,
          lambda b: "ronda cheia, chefe e ovos, com o desenho; o quadro tem 16,7 ms a 60 qps")

    # Memória: o maior residente visto (início, menu, partida).
    vistos = [(n, b.get("rss_MB")) for n, b in (("início", inicio), ("menu", menu), ("partida", partida))
              if b and not b.get("error_occurred") and b.get("rss_MB", -1) > 0]
    if vistos:
        maior = max(v for _, v in vistos)
        linhas.append(("Memória residente do jogo (maior)", f"{num(maior, 0)} MB", f"≤ {META_RSS_MB} MB", "", "",
                       marca(maior <= META_RSS_MB), ", ".join(f"{n} {num(v, 0)} MB" for n, v in vistos)))
    else:
        linhas.append(("Memória residente do jogo (maior)", "—", f"≤ {META_RSS_MB} MB", "", "", "NÃO", "não medida"))

    for cenario, rotulo in (("menu_principal", "menu"), ("partida", "partida")):
        b = j.achar("BM_TeclaAoSom/" + cenario)
        linha(f"Da tecla ao som, {rotulo} (mediana)", b, lambda b: (b["mediana_ms"], f"{num(b['mediana_ms'])} ms"),
              f"≤ {META_TECLA_MS} ms", lambda v: v <= META_TECLA_MS,
              lambda b: f"{int(b['teclas'])} teclas, de {num(b['min_ms'])} a {num(b['max_ms'])} ms; áudio disk")

    layouts = [b for b in j.todos("gerar_layout/") if not b.get("error_occurred")]
    if layouts:
        pior = max(layouts, key=lambda b: em_ms(b, "cpu_time"))
        v = em_ms(pior, "cpu_time")
        nota = ", ".join(f"{b['name'].split('/')[1]} {num(em_ms(b, 'cpu_time'), 2)}" for b in layouts) + " ms"
        linhas.append(("Geração do mapa (pior layout)", f"{num(v, 2)} ms", f"≤ {META_MAPA_MS} ms", "", "",
                       marca(v <= META_MAPA_MS), nota))
    else:
        linhas.append(("Geração do mapa (pior layout)", "—", f"≤ {META_MAPA_MS} ms", "", "", "NÃO", "não medida"))

    patos = j.achar("BM_AtualizarTodos_OndaCheia")
    linha("Uma atualização dos patos", patos, lambda b: (b["por_atualizacao"] * 1e6, f"{num(b['por_atualizacao'] * 1e6, 2)} µs"),
          f"≤ {META_PATOS_US} µs", lambda v: v <= META_PATOS_US,
          lambda b: "7 patos, o chefe, 3 kamikazes e 4 ovos")
    return linhas


def linhas_site(caminho):
    r = {}
    if caminho and os.path.exists(caminho):
        with open(caminho, encoding="utf-8") as f:
            for l in f:
                if "=" in l:
                    k, v = l.strip().split("=", 1)
                    r[k] = v
    linhas = []
    for chave, (rotulo, meta) in META_SITE.items():
        meta_txt = f"≥ {num(meta, 0)}/s e ≥ {num(RAZAO_PEER, 0)}× PHP"
        try:
            site, peer = float(r["site_" + chave]), float(r["peer_" + chave])
        except (KeyError, ValueError):
            linhas.append((rotulo, "—", meta_txt, "—", "", "NÃO", "não medido"))
            continue
        razao = site / peer if peer > 0 else float("inf")
        # Uma vazão feita de recusas não vale: erros do site derrubam a meta.
        erros = {lado: int(float(r.get(f"{lado}_{chave}_erros", "0") or 0)) for lado in ("site", "peer")}
        notas = [f"{nome}: {erros[lado]} erro{'s' if erros[lado] > 1 else ''} (resposta fora de 2xx/3xx ou de socket)"
                 for lado, nome in (("site", "site"), ("peer", "PHP")) if erros[lado]]
        linhas.append((rotulo, f"{num(site, 0)}/s", meta_txt, f"{num(peer, 0)}/s",
                       f"{num(razao)}×" if peer > 0 else "—",
                       marca(site >= meta and razao >= RAZAO_PEER and not erros["site"]), "; ".join(notas)))
    lento = r.get("lento_s", "")
    try:
        s = float(lento)
        status = r.get("lento_status", "?")
        linhas.append(("Site: GET ver.txt com 100 conexões lentas", f"{num(s, 3)} s", f"≤ {num(META_VER_LENTO_S, 0)} s",
                       "", "", marca(s <= META_VER_LENTO_S and status == "200"), f"status {status}"))
    except ValueError:
        linhas.append(("Site: GET ver.txt com 100 conexões lentas", "—", f"≤ {num(META_VER_LENTO_S, 0)} s", "", "",
                       "NÃO", "não medido"))
    if r.get("rss_kb"):
        linhas.append(("Site: memória residente ao fim", f"{num(int(r['rss_kb']) / 1024, 0)} MB", "", "", "", "", ""))
    return linhas


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--jogo")
    ap.add_argument("--site")
    ap.add_argument("--segundos", default="10")
    ap.add_argument("--com-site", default="0")
    a = ap.parse_args()
    j = Jogo(a.jogo)
    linhas = linhas_jogo(j) + linhas_site(a.site)
    cab = ("medida", "valor", "meta", "PHP", "razão", "meta?", "nota")
    larg = [max(len(str(l[i])) for l in linhas + [cab]) for i in range(len(cab) - 1)]

    def escrever(l):
        print("  ".join(str(c).ljust(larg[i]) for i, c in enumerate(l[:-1])) + "  " + l[-1])

    carga = os.getloadavg()
    print()
    print(f"Brejaval — medidas de {time.strftime('%Y-%m-%d %H:%M %Z')}, {os.cpu_count()} núcleos, "
          f"carga {num(carga[0], 2)} (o site, o par PHP e o wrk dividem os mesmos núcleos)")
    print(f"Site: wrk -t2 -c16, {a.segundos} s cada, HTTPS no loopback, ECDSA P-256, 60 linhas nos dois lados; "
          f"início {'com' if a.com_site == '1' else 'sem'} o site do jogo no ar")
    print()
    escrever(cab)
    escrever(tuple("-" * n for n in larg) + ("-" * 4,))
    for l in linhas:
        escrever(l)
    faltas = [l[0] for l in linhas if l[5] == "NÃO"]
    print()
    print("Todas as metas atingidas." if not faltas else "Fora da meta: " + "; ".join(faltas) + ".")


if __name__ == "__main__":
    main()
