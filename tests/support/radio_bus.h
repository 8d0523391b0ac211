#pragma once
// The headless target's radio bus. Records every byte with its chip-select boundaries, decodes
// the transfers of each chip into register writes, reads, strobes and FIFO payloads, and answers
// reads with bytes a test scripts. Unscripted reads give what the desktop gives: the byte that
// was clocked out (0 on the A7105's three-wire line), resets succeed, the switch answers 1 and
// every pin query 0.
#include <cstdint>
#include <string>
#include <vector>

namespace radio_bus {

// One select..deselect of a chip, byte for byte.
struct Transaction {
    int chip;                  // module 0..3; -1 for bytes sent while nothing was selected
    std::vector<uint8_t> out;  // bytes clocked out
    std::vector<uint8_t> in;   // bytes read back: one per byte out, plus the 3-wire reads
};

// One decoded operation on the bus, or an event around it.
struct Op {
    enum Kind { WRITE, READ, STROBE, TX, RX, SWITCH, RESET, WAIT };
    Kind kind;
    int chip;                   // -1 for SWITCH and WAIT
    uint8_t reg;                // register, or the command byte (strobes, NRF24L01 commands)
    std::vector<uint8_t> data;  // bytes written, bytes read back; SWITCH: mask, value
    uint8_t status;             // the byte the chip returned with the command byte
    uint32_t arg;               // WAIT: microseconds; RESET: the result given
    uint32_t ms;                // the virtual time it happened at
    // "W 0F 24", "R 10 A5", "S D0", "TX 20 01 02", "RX 21 00", "switch 0F 0E", "reset 1",
    // "wait 200"
    std::string str() const;
};

const std::vector<Op> &ops();
const std::vector<Transaction> &transactions();
// The bytes clocked out in each select of one chip (all chips for -1).
std::vector<std::vector<uint8_t>> sent(int chip = -1);
// The ops of one chip (all chips for -1) with the chip-less switch and wait events, as text.
std::vector<std::string> trace(int chip = -1);
// The register writes of one chip since its last reset (or since recording began), as text.
std::vector<std::string> writes(int chip);
// Every TX payload of one chip, in order.
std::vector<std::vector<uint8_t>> payloads(int chip);
// What a start set up on one chip: its trace without the chip-enable switching and the
// settling waits.
std::vector<std::string> setup_lines(int chip);
// Each NRF24L01 TX payload with the RF channel (0 before one is set) and the TX address
// written last before it.
struct NrfPacket {
    uint8_t channel;
    std::vector<uint8_t> addr;
    std::vector<uint8_t> packet;
};
std::vector<NrfPacket> nrf_packets();
void clear();                                        // forgets what was recorded; the scripts stay
std::string hex(const std::vector<uint8_t> &bytes);  // "AA 01 02"

// Reads of `reg` on `chip` (NRF24L01: the register, or the command byte for payload and width
// reads) return these bytes one per byte read; then the dummy byte again, or the last scripted
// byte for ever when `hold` is set.
void script_reads(int chip, uint8_t reg, std::vector<uint8_t> bytes, bool hold = false);
// The bytes returned with command bytes (the NRF24L01 and CC2500 status), one per command.
void script_status(int chip, std::vector<uint8_t> bytes, bool hold = false);
void set_reset_result(int chip, int result);  // what CYRF_Reset/A7105_Reset/CC2500_Reset give
void set_pin_config(int module, int line, int value);  // SPI_ProtoGetPinConfig answers
void set_switch_result(int result);                    // SPI_ConfigSwitch answer

void note_wait(uint32_t usec);  // the target's _usleep reports here
void reset();                   // nothing recorded, nothing scripted, recording on
// Off: the bus answers as the desktop's does and keeps nothing (for benchmarks).
extern bool recording;

}  // namespace radio_bus
