#pragma once
// What the FrSky-family modules share: the transmitter ID they derive from the serial number and
// the model's fixed ID, and the one decoder of FrSky telemetry (sensor-hub values and their
// byte stream, Smart Port packets and their byte stream, battery cells, the consumed capacity)
// that stores FrSky-kind telemetry values.
#include <cstdint>

// The generator state after the serial number, the fixed ID (always fed, also when 0) and one
// more step; each protocol keeps the bits it needs.
uint32_t FRSKY_TxId();

// Stores FrSky-kind value n and marks it updated.
void FRSKY_SetTelemetry(unsigned n, int32_t value);

// At every start of a module that decodes FrSky telemetry: stream decoders idle, pending parts
// dropped, the capacity integration restarts with the next current value.
void FRSKY_TelemetryStart();
// The user's telemetry reset: ground level, consumed capacity and the lowest cell start over.
void FRSKY_TelemetryReset();

// One sensor-hub value: data ID and its 16-bit word.
void FRSKY_ProcessHubPacket(uint8_t id, uint16_t value);
// The sensor-hub byte stream (frames 5E id low high 5E, 5D escapes), one byte at a time.
void FRSKY_ParseHubByte(uint8_t byte);
void FRSKY_HubStreamRestart();  // wait for the next frame start

constexpr int FRSKY_SPORT_PACKET_SIZE = 8;
// One Smart Port packet: sensor, frame type, data ID (2 bytes LE), value (4 bytes LE).
// `ad2gain` scales the A2 input.
void FRSKY_ProcessSportPacket(const uint8_t *packet, int32_t ad2gain);
// The Smart Port byte stream (7E starts a packet, 7D escapes), one byte at a time.
void FRSKY_ParseSportByte(uint8_t byte, int32_t ad2gain);
void FRSKY_SportStreamRestart();

// The hub decoder's capacity integration in mA·ms/100 (tests, diagnostics).
uint64_t FRSKY_DischargeDAms();
