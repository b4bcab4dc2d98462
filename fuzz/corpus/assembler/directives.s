; every directive once
NAME = $10 + 2 * 3
    .equ OTHER, NAME << 2
    .org $9A
start:
    .db 1, -2, $FF, "text\n", 'c'
    .dw $1234, start, -1
    .fill 4, $AA
    .byte 0
    .word OTHER
.local:
    .fill 2
