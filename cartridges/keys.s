; SPDX-License-Identifier: MIT
; keys.min: each held button darkens one 8x8 cell on cell row 3 of the LCD, in key
; register order: A, B, C, Up, Down, Left, Right, Power from the left, 12 dots apart.
    .include "io.inc"

CELLS = BITMAP + 3 * 96          ; cell row 3: lines 24..31

    .org $9A
start:
    LD BR,#IO_PAGE
    LD [BR:DISPLAY_MODE],#$08    ; display on, bitmap mode
    LD [BR:DISPLAY_ENABLE],#$01
frame:
    LD A,[BR:KEYS]
    LD IX,#CELLS
    LD B,#8
button:
    SRL A                         ; C = this button's bit, 1 while released
    LD L,#$00
    JRS C,.fill
    LD L,#$FF
.fill:
    LD [IX],L
    INC IX
    LD [IX],L
    INC IX
    LD [IX],L
    INC IX
    LD [IX],L
    INC IX
    LD [IX],L
    INC IX
    LD [IX],L
    INC IX
    LD [IX],L
    INC IX
    LD [IX],L
    ADD IX,#5                     ; the next cell starts 12 columns on
    DJR NZ,button
    JRS frame
