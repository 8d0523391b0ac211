#include "config/tx.h"

TxSettings Transmitter;
