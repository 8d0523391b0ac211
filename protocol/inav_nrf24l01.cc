// iNAV: the link to a flight controller with its own NRF24L01 receiver. 250 kbit/s with
// automatic acknowledgement: 16-byte packets of 12 channels hop over four channels, and the
// flight controller answers in the acknowledgement payload with telemetry frames (GPS,
// attitude, battery). Both directions are whitened. Every start binds on a fixed address and
// channel, telling the flight controller the link address and the packet layout.
#include <cstring>

#include "config/model.h"
#include "core/clock.h"
#include "core/misc.h"
#include "core/mixer.h"
#include "core/telemetry.h"
#include "protocol/protocol.h"
#include "protocol/spi/identity.h"
#include "protocol/spi/inav_whiten.h"
#include "protocol/spi/nrf24l01.h"
#include "protocol/spi/nrf24l01_ack.h"
#include "protocol/spi/spi.h"

namespace {

// The buffer size and the fixed payload length are the same number: both packet builders fill this
// many bytes, and initialize copies it to payload_size, which the bind packet announces.
constexpr int PACKET_SIZE = 16;
constexpr int RF_CHANNELS = 4;
constexpr uint8_t BIND_CHANNEL = 76;
constexpr uint16_t PACKET_PERIOD = 4000;  // µs
// Four bind packets at 4 ms take 16 ms; one more millisecond gives 17.
constexpr uint32_t BIND_TIME_MS = 17;
constexpr uint16_t BIND_PACKETS = 4;
const uint8_t rx_tx_addr_bind[5] = {0x4B, 0x5C, 0x6D, 0x7E, 0x8F};

enum Phase : uint32_t { INAV_BIND_START, INAV_BIND, INAV_DATA };

struct InavState {
    uint32_t phase;
    uint8_t packet[PACKET_SIZE];
    uint8_t payload_size;
    uint8_t rf_channel_count;
    uint8_t rf_channels[RF_CHANNELS];
    uint8_t rf_channel_index;
    uint8_t rx_tx_addr[5];
    uint8_t tx_power;
    // Holds the last acknowledgement payload with the whitening undone. packet_ack fills it in one
    // callback and update_telemetry decodes it at the start of the next.
    uint8_t ackPayload[NRF24L01_MAX_PAYLOAD];
    uint8_t ackPayloadSize;
    // Cleared again on entering the data phase, together with the lost count, so the loss
    // percentage does not include bind packets.
    uint32_t packet_counter;
    uint32_t lost_packet_counter;
    // Bind packets still to send. Zero makes the next callback enter the data phase, whether the
    // count ran down or an acknowledgement cleared it.
    uint16_t bind_counter;
    bool bind_acked;
};
InavState inav;
// Lives outside InavState, so the reset of that struct leaves it alone and PCMD_MAX_CHANNELS still
// answers 16 after a stop.
uint8_t rc_channel_count;  // 0 until the first start

// Channels the model does not have read as centred. 0..1000, centre 500.
uint16_t convert_channel(int ch) {
    // The clamps below keep the result within 0..1000, which fits the ten bits put_four packs.
    // Division truncates toward zero: 5000 gives 750, -5000 gives 250, and -19 still gives 500.
    if (ch > 12 || ch >= Model.num_channels) return 500;
    int32_t v = Channels[ch];
    if (v < -10000) return 0;
    if (v > 10000) return 1000;
    return static_cast<uint16_t>(v * 500 / 10000 + 500);
}

// A quarter of the scale fits one byte: 1000 becomes 250 and the centre 500 becomes 125.
uint8_t convert_channel8(int ch) { return static_cast<uint8_t>(convert_channel(ch) / 4); }

// Unscaled value for the switch tests. A channel the model lacks reads 0, which is off for a
// two-position switch and the middle for the three-position one.
int32_t channel(int ch) { return ch < Model.num_channels ? Channels[ch] : 0; }

// Takes the low byte of the generator state four times, with rand32_r advancing it in between.
// Must run before set_hopping_channels, which derives the channels from byte 0.
void initialize_rx_tx_addr() {
    uint32_t state = ID_Derive(ID_SEED_B2, 0, Model.fixed_id, 4);
    for (uint8_t k = 0; k < 4; k++) {
        inav.rx_tx_addr[k] = static_cast<uint8_t>(state);
        rand32_r(&state, k);
    }
    // With the top bits of bytes 1 and 3 clear, both 16-bit halves in save_rx_tx_addr stay at or
    // below 0x7FFF and so are never negative as int16_t.
    inav.rx_tx_addr[1] &= 0x7F;
    inav.rx_tx_addr[3] &= 0x7F;
    inav.rx_tx_addr[4] = 0xD2;
}

// The two options only show the address.
void save_rx_tx_addr() {
    const uint8_t *a = inav.rx_tx_addr;
    Model.protocol_opts[1] = static_cast<int16_t>(a[0] | a[1] << 8);
    Model.protocol_opts[2] = static_cast<int16_t>(a[2] | a[3] << 8);
}

void set_hopping_channels() {
    inav.rf_channel_index = 0;
    // The low three address bits pick a base of 16..23, and steps of 12 keep the highest channel
    // at 59 or below. An address byte of 0x2D gives 21, 33, 45 and 57.
    uint8_t c = static_cast<uint8_t>((inav.rx_tx_addr[0] & 7) + 16);
    for (int i = 0; i < RF_CHANNELS; i++) inav.rf_channels[i] = static_cast<uint8_t>(c + 12 * i);
}

// The NRF24L01 hears acknowledgements on pipe 0, so that pipe must hold the transmit address.
// Changing one without the other would lose them.
void set_addresses(const uint8_t *addr) {
    NRF24L01_WriteRegisterMulti(NRF_RX_ADDR_P0, addr, 5);
    NRF24L01_WriteRegisterMulti(NRF_TX_ADDR, addr, 5);
}

void init_nrf24l01() {
    NRF24L01_Initialize();
    NRF24L01_WriteReg(NRF_CONFIG, 0x0E);
    NRF24L01_WriteReg(NRF_EN_AA, 0x01);
    NRF24L01_WriteReg(NRF_EN_RXADDR, 0x01);
    NRF24L01_WriteReg(NRF_SETUP_AW, 0x03);
    // High nibble 9 waits 2500 µs for the acknowledgement and low nibble 1 allows one
    // retransmission, so the second try still starts within the 4000 µs packet period.
    NRF24L01_WriteReg(NRF_SETUP_RETR, 0x91);
    NRF24L01_WriteReg(NRF_RF_CH, BIND_CHANNEL);
    NRF24L01_SetBitrate(NRF24L01_250K);
    NRF24L01_SetPower(static_cast<uint8_t>(Model.tx_power));
    NRF24L01_WriteReg(NRF_STATUS, 0x70);
    set_addresses(rx_tx_addr_bind);
    NRF24L01_ReadReg(NRF_FEATURE);
    // Some NRF24L01 chips keep DYNPD and FEATURE locked until this command, so it has to precede
    // the two writes below.
    NRF24L01_Activate(0x73);
    NRF24L01_ReadReg(NRF_FEATURE);
    NRF24L01_WriteReg(NRF_DYNPD, 0x01);
    // Enables dynamic payload length and acknowledgement payloads. Telemetry arrives through the
    // second, which depends on the first.
    NRF24L01_WriteReg(NRF_FEATURE, 0x06);
    NRF24L01_SetTxRxMode(RADIO_TX);
}

// Moves the radio from the bind channel and address to those of the link. The NRF_RF_CH write also
// restarts the chip's lost-packet count, so losses during binding stay out of the telemetry.
void set_data_phase() {
    inav.packet_counter = 0;
    inav.lost_packet_counter = 0;
    inav.phase = INAV_DATA;
    inav.rf_channel_index = 0;
    NRF24L01_WriteReg(NRF_RF_CH, inav.rf_channels[0]);
    set_addresses(inav.rx_tx_addr);
}

void build_bind_packet() {
    uint8_t *p = inav.packet;
    std::memset(p, 0, PACKET_SIZE);
    p[0] = 0xAD;
    p[1] = 0xC9;
    std::memcpy(&p[2], inav.rx_tx_addr, 5);
    p[7] = inav.rf_channel_count;
    p[8] = inav.payload_size;
    // The data packet carries 16 values drawn from 12 model channels: indexes 6 to 9 are sent
    // twice, once as a switch and once as a proportional value.
    p[9] = rc_channel_count;
}

// Four 10-bit channels: their top 8 bits in p[0..3], the low bits paired in p[4].
void put_four(uint8_t *p, int first) {
    // Must start at zero because the loop ORs into it. A value of 750 at i = 1 puts 187 in p[1]
    // and adds 2 << 2 = 8 to p[4].
    p[4] = 0;
    for (int i = 0; i < 4; i++) {
        uint16_t v = convert_channel(first + i);
        p[i] = static_cast<uint8_t>(v >> 2);
        p[4] |= static_cast<uint8_t>((v & 3) << (2 * i));
    }
}

void build_data_packet() {
    uint8_t *p = inav.packet;
    // All sixteen bytes are rewritten from here on, since transmit_packet whitened the previous
    // contents in place.
    p[0] = p[1] = 0;
    put_four(&p[2], 0);
    int32_t ch5 = channel(4);
    p[7] = ch5 > 0 ? 2 : ch5 == 0 ? 1 : 0;
    // Bits 3 and 4 do not follow channel order: index 9 sets 0x08 and index 8 sets 0x10.
    p[8] = static_cast<uint8_t>((channel(5) > 0 ? 0x01 : 0) | (channel(6) > 0 ? 0x02 : 0) |
                                (channel(7) > 0 ? 0x04 : 0) | (channel(9) > 0 ? 0x08 : 0) |
                                (channel(8) > 0 ? 0x10 : 0));
    put_four(&p[9], 8);
    p[14] = convert_channel8(6);
    p[15] = convert_channel8(7);
}

void transmit_packet() {
    NRF24L01_WriteReg(NRF_STATUS, 0x10);  // clear the retry flag
    // Overwrites the packet, so it has to be built again before another transmission.
    INAV_WhitenPayload(inav.packet, inav.payload_size);
    NRF24L01_WritePayload(inav.packet, inav.payload_size);
}

void hop_to_next_channel() {
    // The bind exchange stays on BIND_CHANNEL. In the data phase the first packet belongs to index
    // 0, and the index wraps from 3 back to 0.
    if (inav.phase == INAV_BIND) return;
    inav.rf_channel_index =
        static_cast<uint8_t>((inav.rf_channel_index + 1) % inav.rf_channel_count);
    NRF24L01_WriteReg(NRF_RF_CH, inav.rf_channels[inav.rf_channel_index]);
}

void send_packet(bool bind) {
    if (bind)
        build_bind_packet();
    else
        build_data_packet();
    transmit_packet();
    hop_to_next_channel();
    inav.packet_counter++;
    // A power change in the model takes effect here without a restart; the register is written
    // only when the value differs.
    if (inav.tx_power != Model.tx_power) {
        inav.tx_power = static_cast<uint8_t>(Model.tx_power);
        NRF24L01_SetPower(inav.tx_power);
    }
}

int packet_ack() {
    switch (NRF24L01_PollAck(NRF_ACK_SENT_FIRST)) {
        case NRF_ACK_SENT: {
            int len = NRF24L01_ReadAckPayload(inav.ackPayload, NRF_OVERSIZE_FLUSH);
            // Without a usable payload the result counts as pending, so inav_callback does not
            // take it for a bind acknowledgement.
            if (len < 0) {
                inav.ackPayloadSize = 0;
                return NRF_ACK_PENDING;
            }
            inav.ackPayloadSize = static_cast<uint8_t>(len);
            // The call that whitens outgoing packets also recovers incoming ones; it covers just
            // the bytes received.
            INAV_WhitenPayload(inav.ackPayload, inav.ackPayloadSize);
            NRF24L01_WriteReg(NRF_STATUS, 0x20);
            return NRF_ACK_SENT;
        }
        case NRF_ACK_LOST:
            NRF24L01_WriteReg(NRF_STATUS, 0x10);
            // After the last retry the NRF24L01 keeps the failed payload in its transmit FIFO.
            // Flushing stops it from going out ahead of the next packet.
            NRF24L01_FlushTx();
            return NRF_ACK_LOST;
        default: return NRF_ACK_PENDING;
    }
}

int32_t s32(const uint8_t *p) {
    // Low byte first. The cast keeps the shift by 24 out of signed arithmetic, where a set top bit
    // would not fit.
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Products that may not fit 32 bits, held to what the field stores.
int32_t saturate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

void update_telemetry() {
    // The high nibble counts packets lost since the last channel write and stops at 15, so it is
    // collected and restarted on each data callback.
    uint8_t lost = NRF24L01_ReadReg(NRF_OBSERVE_TX) >> 4;
    NRF24L01_WriteReg(NRF_RF_CH, inav.rf_channels[inav.rf_channel_index]);  // restarts the count
    inav.lost_packet_counter += lost;
    // Percentage of packets that got through; nothing to tell before the first one.
    if (inav.packet_counter) {
        // 5 lost of 250 packets is 2, reported as 98. The 64-bit product cannot wrap, and a ratio
        // above 100 reports 0 instead of an unsigned underflow.
        uint64_t lost_pct = uint64_t{inav.lost_packet_counter} * 100 / inav.packet_counter;
        TELEMETRY_SetValue(TLM_DSM_LOSS, static_cast<int32_t>(lost_pct > 100 ? 0 : 100 - lost_pct));
    }

    const uint8_t *p = inav.ackPayload;
    // Byte 2 selects the frame type; the fields decoded below start at byte 3. An unknown type
    // changes nothing.
    switch (p[2]) {
        case 'G':
            // A factor of 3.6, computed in 64 bits: 100000 becomes 360000, while 600000000 would
            // give 2160000000 and is held at 2147483647.
            Telemetry.gps.latitude = saturate(int64_t{s32(&p[3])} * 18 / 5);
            TELEMETRY_SetUpdated(TLM_GPS_LATITUDE);
            Telemetry.gps.longitude = saturate(int64_t{s32(&p[7])} * 18 / 5);
            TELEMETRY_SetUpdated(TLM_GPS_LONGITUDE);
            Telemetry.gps.velocity = p[11] * 1000;
            TELEMETRY_SetUpdated(TLM_GPS_SPEED);
            Telemetry.gps.altitude = saturate(int64_t{s32(&p[12])} * 10);
            TELEMETRY_SetUpdated(TLM_GPS_ALTITUDE);
            // The count sits in the upper six bits: 0x2B gives 10.
            Telemetry.gps.satcount = p[16] >> 2;
            TELEMETRY_SetUpdated(TLM_GPS_SATCOUNT);
            break;
        case 'A': {
            uint16_t heading = u16(&p[7]);
            Telemetry.gps.heading = heading;
            TELEMETRY_SetUpdated(TLM_GPS_HEADING);
            // Attitude travels in DSM telemetry slots. The int16_t cast restores the sign, so
            // 0xFFFF reads as -1 and not 65535.
            TELEMETRY_SetValue(TLM_DSM_FADES_L, static_cast<int16_t>(u16(&p[3])));
            TELEMETRY_SetValue(TLM_DSM_FADES_R, static_cast<int16_t>(u16(&p[5])));
            TELEMETRY_SetValue(TLM_DSM_HOLDS, heading);
            break;
        }
        case 'S':
            TELEMETRY_SetValue(TLM_DSM_VOLT2, u16(&p[3]));
            TELEMETRY_SetValue(TLM_DSM_AMPS, u16(&p[5]));
            TELEMETRY_SetValue(TLM_DSM_AIRSPD, p[8]);
            break;
        default: break;
    }
}

uint16_t inav_callback() {
    switch (inav.phase) {
        case INAV_BIND_START:
            inav.phase = INAV_BIND;
            inav.bind_counter = BIND_PACKETS;
            inav.bind_acked = false;
            return 1;
        case INAV_BIND:
            // With no answer, four packets go out and the fifth call in this phase starts the data
            // phase anyway. If the first packet is acknowledged, the second call clears the
            // counter and the third switches over.
            if (inav.bind_counter == 0) {
                set_data_phase();
                PROTOCOL_SetBindState(0);
            } else {
                if (packet_ack() == NRF_ACK_SENT) inav.bind_acked = true;
                if (inav.bind_acked) {
                    inav.bind_counter = 0;
                } else {
                    send_packet(true);
                    inav.bind_counter--;
                }
            }
            return PACKET_PERIOD;
        default:
            // The loss count has to be read before send_packet hops, because a channel write
            // restarts it. The acknowledgement is likewise collected before the next payload is
            // loaded.
            update_telemetry();
            packet_ack();
            send_packet(false);
            return PACKET_PERIOD;
    }
}

void initialize() {
    // Stopping the timer first keeps the callback from running on a half-reset state.
    CLOCK_StopTimer();
    inav = InavState{};
    inav.tx_power = static_cast<uint8_t>(Model.tx_power);
    inav.payload_size = PACKET_SIZE;
    rc_channel_count = 16;
    inav.rf_channel_count = RF_CHANNELS;
    initialize_rx_tx_addr();
    save_rx_tx_addr();
    inav.packet_counter = 0;
    set_hopping_channels();
    init_nrf24l01();
    inav.phase = INAV_BIND_START;
    PROTOCOL_SetBindState(BIND_TIME_MS);
    CLOCK_StartTimer(500, inav_callback);
}
}  // namespace

// Auto-bind, options, ID and telemetry are those of the protocol's registry row.
intptr_t INAV_Cmds(ProtoCmds cmd) {
    switch (cmd) {
        case PCMD_START:
        case PCMD_BIND: initialize(); return 0;
        case PCMD_STOP:
        case PCMD_MODULE_CHECK: CLOCK_StopTimer(); return NRF24L01_Reset() ? 1 : -1;
        case PCMD_MAX_CHANNELS: return rc_channel_count;
        default: return PROTOCOL_RowAnswer(PROTOCOL_INAV, cmd);
    }
}
