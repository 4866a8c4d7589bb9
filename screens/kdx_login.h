#pragma once
// Login no Clube KDX do site: entra com e-mail e senha, guarda o nome e os
// saldos da conta nas configurações, fala o estado, sai da conta e abre a
// página de login no navegador. A senha nunca é gravada, registrada, mostrada
// nem falada, e só sai do jogo no corpo do pedido de login, por HTTPS.

#include "core/ajuda_teclas.h"
#include "core/resultado.h"
#include "core/tela.h"
#include "core/tempo.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

// As teclas da tela do clube, como a ajuda as diz.
AjudaTela ajuda_login_kdx();

// A tela do clube; volta quando o jogador sai. Thread principal.
void abrir_login_kdx(Tela& tela, Relogio& relogio);

namespace kdx {

using ordered_json = nlohmann::ordered_json;

// As cinco opções da tela, na ordem.
extern const std::vector<std::string> OPCOES_LOGIN_KDX;

// As seis chaves da sessão, tiradas na saída da conta.
extern const std::vector<std::string> CHAVES_SESSAO_KDX;


// Acrescenta uma linha a kdx_login.log; falhas ao gravar são ignoradas.
void _registrar_log(const std::string& mensagem);
// Envia o login a URL_API_LOGIN_KDX: até três tentativas, pausa de 1,5 s
// depois de cada falha. Um endereço que não é https:// nunca recebe a senha.
// Devolve a resposta já lida como JSON (de qualquer tipo), ou a falha da
// última tentativa.
Resultado<ordered_json> _login_api(const std::string& email, const std::string& senha);
// Guarda uma resposta de sucesso nas configurações (sem salvar).
void _salvar_sessao_kdx(const ordered_json& dados, const std::string& email);
// Sai da conta: tira as seis chaves, salva e avisa.
void _logout_kdx();
// Fala o estado da conta.
void _falar_status_login();
// Linha de estado desenhada sob o título.
std::string linha_status_kdx();
// Passos depois das duas entradas: conecta, guarda ou explica a recusa, e fala.
// Com a tela, no modo acolhedor, o pedido roda enquanto a tela diz "Aguarde…";
// Escape desiste dele ("Login cancelado.", nada guardado).
void concluir_login(const std::string& email_digitado, const std::string& senha, Tela* tela = nullptr,
                    Relogio* relogio = nullptr);
// Abre URL_LOGIN_KDX no navegador e avisa, abrindo ou não.
void abrir_pagina_login();

}  // namespace kdx
