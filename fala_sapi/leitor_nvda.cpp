// O NVDA por RPC local, sem stubs gerados: os de cliente do widl levantam uma
// exceção de RPC quando nenhum leitor escuta, e o gcc não a pega. Com
// I_RpcGetBuffer/I_RpcSendReceive cada falha volta como valor.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <rpc.h>
#include <rpcndr.h>

#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "protocolo_leitor.h"
#include "saidas_windows.h"

namespace leitor_nvda {
namespace {

using namespace protocolo_leitor;

// Interface DFF50B99-F7FD-4ca7-A82C-DAEB3E025295 versão 1.1, sintaxe NDR 2.0.
const RPC_CLIENT_INTERFACE INTERFACE_LEITOR = {
    sizeof(RPC_CLIENT_INTERFACE),
    {{0xDFF50B99, 0xF7FD, 0x4CA7, {0xA8, 0x2C, 0xDA, 0xEB, 0x3E, 0x02, 0x52, 0x95}}, {1, 1}},
    {{0x8A885D04, 0x1CEB, 0x11C9, {0x9F, 0xE8, 0x08, 0x00, 0x2B, 0x10, 0x48, 0x60}}, {2, 0}},
    nullptr, 0, nullptr, 0, nullptr, 0};

struct LiberarLigacao {
    void operator()(void* h) const {
        RPC_BINDING_HANDLE ligacao = h;
        RpcBindingFree(&ligacao);
    }
};
using Ligacao = std::unique_ptr<std::remove_pointer_t<RPC_BINDING_HANDLE>, LiberarLigacao>;

// O leitor escuta num nome com a sessão do processo e a mesa da thread.
std::wstring ponto() {
    DWORD sessao = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &sessao);
    HDESK mesa = GetThreadDesktop(GetCurrentThreadId());
    DWORD bytes = 0;
    GetUserObjectInformationW(mesa, UOI_NAME, nullptr, 0, &bytes);
    std::wstring nome(bytes / sizeof(wchar_t) + 1, L'\0');
    if (bytes == 0 || !GetUserObjectInformationW(mesa, UOI_NAME, nome.data(), bytes, &bytes)) nome = L"Default";
    nome.resize(wcsnlen(nome.c_str(), nome.size()));
    const std::u16string p = ponto_de_escuta(sessao, std::u16string(nome.begin(), nome.end()));
    return std::wstring(p.begin(), p.end());
}

// Uma ligação nova a cada pedido: duas threads (uma presa num leitor
// pendurado) nunca dividem a mesma.
Ligacao ligar() {
    std::wstring nome = ponto();
    RPC_WSTR texto = nullptr;
    wchar_t protocolo[] = L"ncalrpc";
    if (RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(protocolo), nullptr,
                                 reinterpret_cast<RPC_WSTR>(nome.data()), nullptr, &texto) != RPC_S_OK)
        return nullptr;
    RPC_BINDING_HANDLE h = nullptr;
    const RPC_STATUS s = RpcBindingFromStringBindingW(texto, &h);
    RpcStringFreeW(&texto);
    return s == RPC_S_OK ? Ligacao(h) : nullptr;
}

// Uma operação com os parâmetros já em NDR. Devolve a falha de comunicação,
// ou o que o leitor respondeu (0 quando deu certo).
unsigned long chamar(const Ligacao& ligacao, unsigned short operacao, const std::vector<uint8_t>& entrada) {
    RPC_MESSAGE m{};
    m.Handle = ligacao.get();
    m.ProcNum = operacao;
    m.RpcInterfaceInformation = const_cast<RPC_CLIENT_INTERFACE*>(&INTERFACE_LEITOR);
    m.DataRepresentation = NDR_LOCAL_DATA_REPRESENTATION;
    m.BufferLength = static_cast<unsigned int>(entrada.size());
    RPC_STATUS s = I_RpcGetBuffer(&m);
    if (s != RPC_S_OK) return s;
    if (!entrada.empty()) std::memcpy(m.Buffer, entrada.data(), entrada.size());
    s = I_RpcSendReceive(&m);
    unsigned long r = s;
    if (s == RPC_S_OK) {
        const auto status = status_da_resposta(static_cast<const uint8_t*>(m.Buffer), m.BufferLength);
        r = status ? *status : static_cast<unsigned long>(RPC_X_BAD_STUB_DATA);
    }
    // Como faz o próprio NDR: o buffer é devolvido também depois de uma falha.
    I_RpcFreeBuffer(&m);
    return r;
}

}  // namespace

despacho::Entrega falar(const std::u16string& texto, bool interromper) {
    Ligacao l = ligar();
    if (!l) return despacho::Entrega::falhou;
    if (interromper && chamar(l, OP_CANCELAR, {}) != 0) return despacho::Entrega::falhou;
    const std::vector<uint8_t> ndr = texto_ndr(texto);
    if (chamar(l, OP_FALAR, ndr) != 0) return despacho::Entrega::falhou;
    // Sem linha braille o leitor só ignora; a fala já chegou.
    chamar(l, OP_BRAILLE, ndr);
    return despacho::Entrega::entregue;
}

void calar() {
    Ligacao l = ligar();
    if (l) chamar(l, OP_CANCELAR, {});
}

despacho::Entrega braille(const std::u16string& texto) {
    Ligacao l = ligar();
    return l && chamar(l, OP_BRAILLE, texto_ndr(texto)) == 0 ? despacho::Entrega::entregue
                                                             : despacho::Entrega::falhou;
}

despacho::Entrega testar() {
    Ligacao l = ligar();
    return l && chamar(l, OP_TESTAR, {}) == 0 ? despacho::Entrega::entregue : despacho::Entrega::falhou;
}

}  // namespace leitor_nvda
