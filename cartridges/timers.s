; SPDX-License-Identifier: MIT
; timers.min: both timers running, shown in hex in tile mode. Cell row 0 holds the
; 24-bit timer (high, middle, low byte), cell row 1 the 8-bit timer.
    .include "io.inc"

    .org $9A
start:
    LD BR,#IO_PAGE
    LD [BR:TILE_BASE_LOW],#font_tiles & $FF
    LD [BR:TILE_BASE_HIGH],#font_tiles >> 8
    LD [BR:DISPLAY_MODE],#$0A     ; display on, tile mode, 12 cells wide
    LD [BR:DISPLAY_ENABLE],#$01
    LD [BR:TIMER24_CTRL],#$03     ; clear and enable
    LD [BR:TIMER8_CTRL],#$03
show:
    LD IX,#TILE_MAP
    LD A,[BR:TIMER24_HIGH]
    CARL puthex
    LD A,[BR:TIMER24_MID]
    CARL puthex
    LD A,[BR:TIMER24_LOW]
    CARL puthex
    LD IX,#TILE_MAP + 12
    LD A,[BR:TIMER8]
    CARL puthex
    JRS show

    .include "puthex.inc"

    .org $4000
    .include "font.inc"
