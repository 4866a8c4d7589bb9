#pragma once
// As três saídas de fala do Windows, na ordem em que são tentadas: o NVDA por
// RPC local (com a cópia em braille), o JAWS pelo objeto de automação e a voz
// do sistema (SAPI 5). Rodam nas threads de chamadas do despacho, que já
// iniciaram o COM; cada uma aguenta chamadas de duas threads ao mesmo tempo.

#include "despacho.h"

#include <string>

namespace leitor_nvda {
// cancelSpeech (com interromper), speakText e a mesma linha em brailleMessage.
despacho::Entrega falar(const std::u16string& texto, bool interromper);
void calar();
despacho::Entrega braille(const std::u16string& texto);
// testIfRunning: entregue quando o leitor responde 0.
despacho::Entrega testar();
}  // namespace leitor_nvda

namespace leitor_jaws {
// SayString(texto, interromper); falha quando o JAWS não está instalado ou não está rodando.
despacho::Entrega falar(const std::u16string& texto, bool interromper);
// StopSpeech().
void calar();
}  // namespace leitor_jaws

namespace voz_sapi {
// Fala pela SAPI, com uma voz em português do Brasil quando houver.
despacho::Entrega falar(const std::u16string& texto, bool interromper);
void calar();
// Espera, até `ms`, a voz terminar: ela fala dentro do processo do jogo.
void esperar_terminar(unsigned ms);
}  // namespace voz_sapi
