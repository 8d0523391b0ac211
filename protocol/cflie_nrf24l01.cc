// CFlie: a small quadcopter that speaks CRTP over an NRF24L01 link with automatic
// acknowledgement; all downlink data arrives in acknowledgement payloads. Channel and bit rate
// come from the fixed ID or from a search over all channels and rates. Commands are attitude
// set-points ("RPYT") or pulse widths ("CPPM"); telemetry is read from the acknowledgements
// ("ACKPKT") or from a log block set up on the quadcopter ("CRTPLOG").
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/nrf24l01_ack.h"
#include "protocol/spi/spi.h"

namespace {

// The period separates packets; while the chip has not yet reported on one, the callback returns
// after ACK_POLL instead.
constexpr uint16_t PACKET_PERIOD = 10000;  // µs
constexpr uint16_t ACK_POLL = 500;         // µs
// With 3 retransmissions 500 µs apart the chip reports within a few ms. One that has reported
// nothing after this many polls never will (the desktop has no chip): count the packet lost.
constexpr uint8_t MAX_ACK_POLLS = 20;
constexpr uint8_t MAX_CHANNEL = 125;

// A fixed ID of 0 goes through SEARCH and SEARCHING to FLYING. Other IDs begin at FIRST_CMD, or at
// LOG_SETUP before it when the telemetry option is CRTPLOG.
enum Phase : uint8_t {
    CFLIE_SEARCH,
    CFLIE_LOG_SETUP,
    CFLIE_FIRST_CMD,
    CFLIE_SEARCHING,
    CFLIE_FLYING
};
enum Telem : int16_t { TELEM_OFF, TELEM_ACKPKT, TELEM_CRTPLOG };
enum CrtpMode : int16_t { MODE_RPYT, MODE_CPPM };

enum CrtpPort : uint8_t { PORT_SETPOINT = 3, PORT_LOG = 5, PORT_GENERIC = 7 };
enum LogChannel : uint8_t { LOG_TOC = 0, LOG_CONTROL = 1, LOG_DATA = 2 };
enum LogType : uint8_t { LOG_UINT8 = 1, LOG_UINT16 = 2 };
enum TocCommand : uint8_t { TOC_GET_ITEM = 0, TOC_GET_INFO = 1 };
enum LogCommand : uint8_t { LOG_CREATE_BLOCK = 0, LOG_START_BLOCK = 3 };
constexpr uint8_t LOG_BLOCK = 1;
constexpr uint8_t LOG_PERIOD = 0x32;  // 10 ms units: every 500 ms

struct LogVariable {
    const char *group;
    const char *name;
    uint8_t type;
};
// These values index both log_variables and var_id, so the three lists must keep the same order.
enum { VAR_VBAT, VAR_EXTVBAT, VAR_RSSI, NUM_VARS };
const LogVariable log_variables[NUM_VARS] = {
    {"pm", "vbatMV", LOG_UINT16},
    {"pm", "extVbatMV", LOG_UINT16},
    {"radio", "rssi", LOG_UINT8},
};

struct CflieState {
    uint8_t phase;
    uint8_t crtp_log_setup_state;
    uint8_t rf_channel;
    uint8_t rx_tx_addr[5];
    uint8_t tx_packet[NRF24L01_MAX_PAYLOAD];
    uint8_t tx_payload_len;
    uint8_t rx_packet[NRF24L01_MAX_PAYLOAD];
    uint8_t rx_payload_len;
    uint8_t tx_power;
    uint32_t packet_counter;
    // The number of variables the quadcopter reports, and the index of the one being asked for.
    uint8_t toc_size, next_toc_variable;
    // The quadcopter's own index for each variable, found by name in its table of contents.
    uint8_t var_id[NUM_VARS];
    // One running total per telemetry mode, cleared only by a new start.
    uint8_t frameloss[2];  // ACKPKT, CRTPLOG
    // Unanswered polls since the last packet; each send sets it back to 0.
    uint8_t polls;
};
CflieState cflie;
// Lies outside CflieState because initialize clears that whole structure.
uint8_t data_rate = NRF24L01_1M;  // a fixed ID with an unknown rate keeps the last one

// Port in the high half, channel in the lowest two bits: the log port 5 with channel 1 gives 0x51.
uint8_t crtp_create_header(uint8_t port, uint8_t channel) {
    return static_cast<uint8_t>(port << 4 | (channel & 3));
}

// The header of an acknowledgement that answers no request; the two values differ only in bit 2.
// In ACKPKT mode this kind carries signal strength and voltage behind the header.
bool empty_ack(const uint8_t *rx) { return rx[0] == 0xF3 || rx[0] == 0xF7; }

void send_packet() {
    NRF24L01_WriteReg(NRF_STATUS, 0x30);  // clear the sent and retry flags
    NRF24L01_FlushTx();
    // An acknowledgement payload left from an earlier packet would otherwise be taken for the
    // answer to this one.
    NRF24L01_FlushRx();
    NRF24L01_WritePayload(cflie.tx_packet, cflie.tx_payload_len);
    cflie.packet_counter++;
    cflie.polls = 0;
    // Compared first, so the power is written only when the model's setting has changed.
    if (cflie.tx_power != Model.tx_power) {
        cflie.tx_power = static_cast<uint8_t>(Model.tx_power);
        NRF24L01_SetPower(cflie.tx_power);
    }
}

NrfAck packet_ack() {
    NrfAck ack = NRF24L01_PollAck(NRF_ACK_EXACT);
    // Only a packet reported as sent brings new data. After any other result rx_packet and its
    // length still hold the previous payload, so callers must check the result before using them.
    if (ack == NRF_ACK_SENT)
        cflie.rx_payload_len =
            static_cast<uint8_t>(NRF24L01_ReadAckPayload(cflie.rx_packet, NRF_OVERSIZE_CAP));
    return ack;
}

// packet_ack while waiting for a report, within a bound.
NrfAck wait_ack() {
    NrfAck ack = packet_ack();
    if (ack != NRF_ACK_PENDING) return ack;
    // Polls 1 to 19 answer "pending" and the 20th "lost", so a chip that never reports cannot
    // stall the callers.
    if (++cflie.polls < MAX_ACK_POLLS) return NRF_ACK_PENDING;
    cflie.polls = 0;
    return NRF_ACK_LOST;
}

void set_rate_channel(uint8_t rate, uint8_t channel) {
    NRF24L01_WriteReg(NRF_RF_CH, channel);
    NRF24L01_SetBitrate(rate);
}

// 250 kbit/s, then 1 Mbit/s, then 2 Mbit/s, each over channels 0..126.
void send_search_packet() {
    NRF24L01_WriteReg(NRF_STATUS, 0x30);
    NRF24L01_FlushTx();
    // Tested before the step up, so 125 still moves to 126, and only then does the channel return
    // to 0 with the next rate. The first packet after a start goes out on channel 1, since the
    // channel is stepped before use.
    if (cflie.rf_channel > MAX_CHANNEL) {
        cflie.rf_channel = 0;
        data_rate = data_rate == NRF24L01_250K ? NRF24L01_1M
                    : data_rate == NRF24L01_1M ? NRF24L01_2M
                                               : NRF24L01_250K;
    } else {
        cflie.rf_channel++;
    }
    set_rate_channel(data_rate, cflie.rf_channel);
    // The content does not matter, only whether something acknowledges it.
    const uint8_t ping = 0xFF;
    NRF24L01_WritePayload(&ping, 1);
    cflie.packet_counter++;
    cflie.polls = 0;
}

// The IEEE 754 single-precision bits of a signed 16.16 fixed-point number, the mantissa
// truncated.
uint32_t frac2float(int32_t n) {
    // Zero has no leading one bit, so the search for it below would never end properly.
    if (n == 0) return 0;
    uint32_t sign = n < 0 ? 0x80000000u : 0;
    // Negated as unsigned, so that the most negative number also gets its right magnitude,
    // 0x80000000.
    uint32_t m = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    int top = 31;
    while (!(m & (1u << top))) top--;
    uint32_t mantissa = top > 23 ? m >> (top - 23) : m << (23 - top);
    // Bit 16 stands for 1.0, hence the 16 taken off; 127 is the format's bias. For -2.5 the
    // magnitude is 0x28000 and top is 17, so the exponent is 128. The mantissa 0xA00000 loses its
    // implied leading bit and becomes 0x200000, giving 0xC0200000.
    uint32_t exponent = static_cast<uint32_t>(top - 16 + 127);
    return sign | exponent << 23 | (mantissa & 0x7FFFFF);
}

// Lowest byte first, as in put16.
void put32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// A channel the model does not have reads as 0, which the test for the X configuration takes as
// "not X".
int32_t channel(int ch) { return ch < Model.num_channels ? Channels[ch] : 0; }

int32_t trunc_div(int64_t num, int64_t den) { return static_cast<int32_t>(num / den); }

void send_crtp_rpyt_packet() {
    // Signed 16.16 fixed point, as frac2float expects. A full stick of 10000 gives -3276800, which
    // is -50.0.
    int32_t roll = trunc_div(-int64_t{Channels[0]} * 65536, 200);  // ±100 %: ∓50°
    int32_t pitch = trunc_div(-int64_t{Channels[1]} * 65536, 200);
    int32_t yaw = trunc_div(-int64_t{Channels[3]} * 65536, 25);  // ±100 %: ∓400°/s
    // The limit keeps the next line within one wrap of 16 bits.
    int32_t t = Channels[2] < -10000 ? -10000 : Channels[2] > 10000 ? 10000 : Channels[2];
    // The negative result wraps by 65536 on purpose: t = 10000 gives -1, so 65535; t = 0 gives
    // 35535; t = -10000 gives 5535, which the next line turns into 0. The first thrust that gets
    // through is 6000, at t = -9845.
    uint16_t thrust = static_cast<uint16_t>(3 * t - 30001);
    if (thrust <= 5999) thrust = 0;
    if (channel(4) < 0) {  // X configuration: rotated by 45°
        // 181 / 256 is about 0.707, the sine and cosine of 45°. The new roll waits in r because
        // the pitch line still needs the old one. A roll of 1.0 alone becomes about 0.707 roll and
        // -0.707 pitch.
        int32_t r = trunc_div((int64_t{roll} + pitch) * 181, 256);
        pitch = trunc_div((int64_t{pitch} - roll) * 181, 256);
        roll = r;
    }
    uint8_t *p = cflie.tx_packet;
    p[0] = crtp_create_header(PORT_SETPOINT, 0);
    put32(&p[1], frac2float(roll));
    put32(&p[5], frac2float(pitch));
    put32(&p[9], frac2float(yaw));
    put16(&p[13], thrust);
    // One header byte, three floats of four bytes and two bytes of thrust.
    cflie.tx_payload_len = 15;
    send_packet();
}

uint16_t pulse_width(int ch) {
    // ±10000 becomes 1000 to 2000, centre 1500. The limits matter only for values far outside
    // that, which the 16-bit cast would wrap.
    int32_t v = Channels[ch] / 20 + 1500;
    return static_cast<uint16_t>(v < 0 ? 0 : v > 0xFFFF ? 0xFFFF : v);
}

// Roll, pitch, yaw and thrust, then the model's further channels, at most 8.
void send_crtp_cppm_emu_packet() {
    int extra = Model.num_channels - 4;
    // Limited to 0 to 8, so the count fits the four bits of byte 2, and the longest packet is 2 *
    // 8 + 11 = 27 bytes, within the chip's 32.
    uint8_t n = static_cast<uint8_t>(extra < 0 ? 0 : extra > 8 ? 8 : extra);
    uint8_t *p = cflie.tx_packet;
    p[0] = crtp_create_header(PORT_GENERIC, 0);
    p[1] = 3;
    p[2] = n & 0x0F;
    // Yaw is sent before thrust, so channels 3 and 2 change places.
    static const uint8_t sticks[4] = {0, 1, 3, 2};
    for (int i = 0; i < 4; i++) put16(&p[3 + 2 * i], pulse_width(sticks[i]));
    for (int i = 0; i < n; i++) put16(&p[11 + 2 * i], pulse_width(4 + i));
    cflie.tx_payload_len = static_cast<uint8_t>(2 * n + 11);
    send_packet();
}

void send_cmd_packet() {
    if (Model.protocol_opts[1] == MODE_CPPM)
        send_crtp_cppm_emu_packet();
    else
        send_crtp_rpyt_packet();
}

void send_log_packet(const uint8_t *bytes, uint8_t len) {
    std::memcpy(cflie.tx_packet, bytes, len);
    cflie.tx_payload_len = len;
    send_packet();
}

// A table-of-contents item: type, then group and variable name, each ended by a zero within
// the received bytes. An unterminated name matches nothing.
void match_toc_item() {
    const uint8_t *rx = cflie.rx_packet;
    uint8_t len = cflie.rx_payload_len;
    // The names start at byte 4, after header, command, index and type. The length test keeps the
    // subtraction from going below zero on a short reply.
    const char *group = reinterpret_cast<const char *>(&rx[4]);
    const uint8_t *end_group =
        static_cast<const uint8_t *>(std::memchr(&rx[4], 0, len > 4 ? len - 4 : 0));
    if (!end_group) return;
    const char *name = reinterpret_cast<const char *>(end_group + 1);
    // May be 0 when the group's zero is the last byte received; the search then finds nothing and
    // the item is skipped. Once both zeros are found, strcmp cannot run past the received bytes.
    size_t room = static_cast<size_t>(&rx[len] - (end_group + 1));
    if (!std::memchr(name, 0, room)) return;
    for (int v = 0; v < NUM_VARS; v++) {
        const LogVariable &var = log_variables[v];
        if (rx[3] == var.type && std::strcmp(group, var.group) == 0 &&
            std::strcmp(name, var.name) == 0)
            cflie.var_id[v] = cflie.next_toc_variable;
    }
}

// One step; true when the log block runs. Waiting steps keep the quadcopter controlled.
bool crtp_log_setup_state_machine() {
    const uint8_t L0 = crtp_create_header(PORT_LOG, LOG_TOC);
    const uint8_t L1 = crtp_create_header(PORT_LOG, LOG_CONTROL);
    uint8_t &state = cflie.crtp_log_setup_state;
    const uint8_t *rx = cflie.rx_packet;
    uint8_t len;
    bool answered;
    // True only for an answer with content. An empty acknowledgement means the quadcopter had
    // nothing to say, so the state goes back and the question is asked again. If the packet is
    // pending or lost, the state stays, and the caller sends a command packet whose
    // acknowledgement may bring the answer.
    auto wait_for = [&](uint8_t back) {
        answered = packet_ack() == NRF_ACK_SENT;
        len = cflie.rx_payload_len;
        if (answered && empty_ack(rx)) {
            state = back;
            return false;
        }
        return answered;
    };
    switch (state) {
        case 0:
            cflie.toc_size = cflie.next_toc_variable = 0;
            cflie.var_id[VAR_VBAT] = cflie.var_id[VAR_EXTVBAT] = 0;
            state = 1;
            [[fallthrough]];
        case 1: {
            const uint8_t ask[] = {L0, TOC_GET_INFO};
            send_log_packet(ask, sizeof ask);
            state = 2;
            return false;
        }
        case 2:
            // The length is tested before the bytes, since those beyond it may be left from an
            // earlier payload.
            if (wait_for(1) && len > 2 && rx[0] == L0 && rx[1] == TOC_GET_INFO) {
                cflie.toc_size = rx[2];
                state = 3;
            } else if (state == 2) {
                send_cmd_packet();
            }
            return false;
        case 3: {
            const uint8_t ask[] = {L0, TOC_GET_ITEM, cflie.next_toc_variable};
            send_log_packet(ask, sizeof ask);
            state = 4;
            return false;
        }
        case 4:
            // Goes back to state 1, not 3, so the size is asked for again. The item index is
            // cleared only in state 0, so the scan resumes at the same item.
            if (wait_for(1) && len > 2 && rx[0] == L0 && rx[1] == TOC_GET_ITEM &&
                rx[2] == cflie.next_toc_variable) {
                match_toc_item();
                cflie.next_toc_variable++;
                state = cflie.next_toc_variable == cflie.toc_size ? 5 : 3;
            } else if (state == 4) {
                send_cmd_packet();
            }
            return false;
        case 5: {
            // Pairs of type and variable index. Their order fixes where the values lie in the log
            // packets, so update_telemetry_crtplog must change along with it.
            const uint8_t create[] = {L1,
                                      LOG_CREATE_BLOCK,
                                      LOG_BLOCK,
                                      LOG_UINT16,
                                      cflie.var_id[VAR_VBAT],
                                      LOG_UINT16,
                                      cflie.var_id[VAR_EXTVBAT],
                                      LOG_UINT8,
                                      cflie.var_id[VAR_RSSI]};
            send_log_packet(create, sizeof create);
            state = 6;
            return false;
        }
        case 6:
            if (wait_for(5) && len > 1 && rx[0] == L1 && rx[1] == LOG_CREATE_BLOCK)
                state = 7;
            else if (state == 6)
                send_cmd_packet();
            return false;
        case 7: {
            const uint8_t start[] = {L1, LOG_START_BLOCK, LOG_BLOCK, LOG_PERIOD};
            send_log_packet(start, sizeof start);
            state = 8;
            return false;
        }
        case 8:
            if (wait_for(7) && len > 1 && rx[0] == L1 && rx[1] == LOG_START_BLOCK)
                state = 9;
            else if (state == 8)
                send_cmd_packet();
            return false;
        // Reached on the call after the start command was confirmed; the callback then goes on to
        // the first command.
        default: return true;
    }
}

uint32_t u32(const uint8_t *p) {
    // Only the top byte needs the cast: shifted as an int, a value of 0x80 or more would run into
    // the sign bit.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Lost packets since the last call, held at 255; true when an acknowledgement arrived.
bool telemetry_start(int mode) {
    // The high half of OBSERVE_TX counts lost packets and stops at 15, so it is added to a wider
    // total here on each call.
    unsigned sum = cflie.frameloss[mode] + (NRF24L01_ReadReg(NRF_OBSERVE_TX) >> 4);
    cflie.frameloss[mode] = static_cast<uint8_t>(sum > 255 ? 255 : sum);
    NRF24L01_WriteReg(NRF_RF_CH, cflie.rf_channel);  // restarts the chip's count
    TELEMETRY_SetValue(TLM_DSM_LOSS, cflie.frameloss[mode]);
    return packet_ack() == NRF_ACK_SENT;
}

void update_telemetry_ackpkt() {
    if (!telemetry_start(0)) return;
    const uint8_t *rx = cflie.rx_packet;
    uint8_t len = cflie.rx_payload_len;
    if (!empty_ack(rx)) return;
    // Two entries, each marked by its own type byte, 1 and 2, and each with its own length test,
    // so a short acknowledgement can still deliver the first.
    if (len > 2 && rx[1] == 1) TELEMETRY_SetValue(TLM_DSM_FADES_A, rx[2]);
    if (len > 7 && rx[3] == 2)
        TELEMETRY_SetValue(TLM_DSM_VOLT2, static_cast<int32_t>(u32(&rx[4]) / 10));
}

void update_telemetry_crtplog() {
    if (!telemetry_start(1)) return;
    const uint8_t *rx = cflie.rx_packet;
    // Other payloads, such as late answers from the setup, arrive on the same path and are told
    // apart by header and block number.
    if (cflie.rx_payload_len <= 4 || rx[0] != crtp_create_header(PORT_LOG, LOG_DATA) ||
        rx[1] != LOG_BLOCK)
        return;
    // Bytes 2 to 4 hold the quadcopter's time stamp, so the first variable starts at byte 5. A
    // reading of 3700 mV is passed on as 370.
    TELEMETRY_SetValue(TLM_DSM_VOLT2, u16(&rx[5]) / 10);  // millivolts to hundredths of a volt
    TELEMETRY_SetValue(TLM_DSM_VOLT1, u16(&rx[7]) / 10);
    TELEMETRY_SetValue(TLM_DSM_FADES_A, rx[9]);
}

uint16_t cflie_callback() {
    switch (cflie.phase) {
        case CFLIE_SEARCH:
            send_search_packet();
            cflie.phase = CFLIE_SEARCHING;
            return PACKET_PERIOD;
        case CFLIE_LOG_SETUP:
            // Runs one step per period until the log block is confirmed.
            if (crtp_log_setup_state_machine()) cflie.phase = CFLIE_FIRST_CMD;
            return PACKET_PERIOD;
        case CFLIE_FIRST_CMD:
            // Gives the FLYING phase a packet to wait for; it polls before it sends.
            send_cmd_packet();
            cflie.phase = CFLIE_FLYING;
            return PACKET_PERIOD;
        case CFLIE_SEARCHING:
            switch (wait_ack()) {
                case NRF_ACK_SENT:
                    // Found: the channel and rate stay as they are.
                    cflie.phase = CFLIE_FLYING;
                    PROTOCOL_SetBindState(0);
                    return PACKET_PERIOD;
                // No answer here: try the next channel, or the next rate after the last one.
                case NRF_ACK_LOST: send_search_packet(); return PACKET_PERIOD;
                default: return ACK_POLL;
            }
        default:
            if (Model.protocol_opts[0] == TELEM_CRTPLOG)
                update_telemetry_crtplog();
            else if (Model.protocol_opts[0] == TELEM_ACKPKT)
                update_telemetry_ackpkt();
            // A new command goes out only when the last one has been reported sent or counted
            // lost. A lost packet therefore delays the stream but does not stop it.
            if (wait_ack() == NRF_ACK_PENDING) return ACK_POLL;
            send_cmd_packet();
            return PACKET_PERIOD;
    }
}

void initialize_rx_tx_addr() {
    std::memset(cflie.rx_tx_addr, 0xE7, 5);
    uint32_t id = Model.fixed_id;
    // 0 stands for "not known", so channel 0 at 250 kbit/s can be reached only by the search.
    if (id == 0) {
        data_rate = NRF24L01_250K;
        cflie.rf_channel = 0;
        cflie.phase = CFLIE_SEARCH;
        return;
    }
    // The last two digits are the channel and the hundreds the rate: 180 means channel 80 at 1
    // Mbit/s. From 300 on the rate is left unchanged.
    cflie.rf_channel = static_cast<uint8_t>(id % 100);
    switch (id / 100) {
        case 0: data_rate = NRF24L01_250K; break;
        case 1: data_rate = NRF24L01_1M; break;
        case 2: data_rate = NRF24L01_2M; break;
        default: break;
    }
    cflie.phase = Model.protocol_opts[0] == TELEM_CRTPLOG ? CFLIE_LOG_SETUP : CFLIE_FIRST_CMD;
}

// Uses the channel, rate and address chosen by initialize_rx_tx_addr, which must have run before.
void cflie_init() {
    NRF24L01_Initialize();
    NRF24L01_SetTxRxMode(RADIO_TX);
    NRF24L01_WriteReg(NRF_CONFIG, 0x0E);  // powered, 2-byte CRC, transmitter
    NRF24L01_WriteReg(NRF_EN_AA, 0x01);
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF_SETUP_AW, 0x03);
    NRF24L01_WriteReg(NRF_SETUP_RETR, 0x13);  // 500 µs, 3 retransmissions
    NRF24L01_WriteReg(NRF_RF_CH, cflie.rf_channel);
    NRF24L01_SetBitrate(data_rate);
    NRF24L01_SetPower(static_cast<uint8_t>(Model.tx_power));
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    // Pipe 0 gets the transmit address because the chip receives automatic acknowledgements there.
    NRF24L01_WriteRegisterMulti(NRF_RX_ADDR_P0, cflie.rx_tx_addr, 5);
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, cflie.rx_tx_addr, 5);
    NRF24L01_ReadReg(NRF_FEATURE);
    // Opens DYNPD and FEATURE on chips that lock them; it must come before the two writes below.
    NRF24L01_Activate(0x73);
    NRF24L01_ReadReg(NRF_FEATURE);
    NRF24L01_WriteReg(NRF_DYNPD, 0x01);
    NRF24L01_WriteReg(NRF_FEATURE, 0x06);  // dynamic payload length, acknowledgement payloads
}

void initialize() {
    CLOCK_StopTimer();
    // Also clears the variable indexes and loss counts, so nothing from an earlier connection is
    // carried over.
    cflie = CflieState{};
    cflie.tx_power = static_cast<uint8_t>(Model.tx_power);
    initialize_rx_tx_addr();
    cflie.crtp_log_setup_state = 0;
    cflie.packet_counter = 0;
    cflie_init();
    // Only the search counts as binding; with a fixed ID there is nothing to find.
    if (cflie.phase == CFLIE_SEARCH) PROTOCOL_SetBindState(0xFFFFFFFF);
    CLOCK_StartTimer(50000, cflie_callback);
}
}  // namespace

// Auto-bind, default channels, options, ID and telemetry are those of the protocol's row.
intptr_t CFlie_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
            CLOCK_StopTimer();
            // After the timer has stopped, so no further callback uses the chip once it is off.
            NRF24L01_WriteReg(NRF_CONFIG, 0x00);  // power down
            return 0;
        case PCMD_MODULE_CHECK: return 0;
        // The CPPM packet carries four sticks and up to eight more channels; RPYT uses the sticks
        // and channel 5, which selects the X configuration.
        case PCMD_MAX_CHANNELS: return Model.protocol_opts[1] == MODE_CPPM ? 12 : 5;
        default: return PROTOCOL_RowAnswer(PROTOCOL_CFLIE, cmd);
    }
}
