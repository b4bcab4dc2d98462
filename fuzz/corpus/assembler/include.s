    .include "io.inc"
    .incbin "data.bin"
    .org (1 << 4) | $0A
x:  .db (x - 1) % 7, ~x & $FF
