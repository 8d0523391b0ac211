// The NRF24L01 protocols that are known by their registry row alone. Each answers its row's
// channel counts, binding, options, telemetry and ID; a start sends nothing, and stop and module
// check reset the chip like every NRF24L01 protocol.
#include "core/clock.h"
#include "protocol/protocol.h"
#include "protocol/spi/nrf24l01.h"

namespace {
intptr_t row_cmds(Protocols protocol, ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START: CLOCK_StopTimer(); return 0;
        case PCMD_BIND: return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        default: return PROTOCOL_RowAnswer(protocol, cmd);
    }
}
}  // namespace

intptr_t SLT_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_SLT, cmd); }
intptr_t YD717_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_YD717, cmd); }
intptr_t H377_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_H377, cmd); }
intptr_t HM830_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_HM830, cmd); }
intptr_t ESKY150_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_ESKY150, cmd); }
// ESky leaves the chip alone at stop and cannot tell whether it is there.
intptr_t ESKY_Cmds(ProtoCmds cmd) {
    if (cmd == PCMD_STOP || cmd == PCMD_MODULE_CHECK) return 0;
    return row_cmds(PROTOCOL_ESKY, cmd);
}
intptr_t BlueFly_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_BLUEFLY, cmd); }
intptr_t HonTai_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_HONTAI, cmd); }
intptr_t FY326_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_FY326, cmd); }
intptr_t MT99XX_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_MT99XX, cmd); }
intptr_t ASSAN_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_ASSAN, cmd); }
intptr_t Q303_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_Q303, cmd); }
intptr_t GW008_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_GW008, cmd); }
intptr_t DM002_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_DM002, cmd); }
intptr_t E012_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_E012, cmd); }
intptr_t E015_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_E015, cmd); }
intptr_t NCC1701_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_NCC1701, cmd); }
intptr_t V911S_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_V911S, cmd); }
intptr_t E016H_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_E016H, cmd); }
intptr_t V761_Cmds(ProtoCmds cmd) { return row_cmds(PROTOCOL_V761, cmd); }
