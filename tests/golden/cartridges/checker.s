; SPDX-License-Identifier: MIT
; checker.min, a test cartridge of the golden suite: a checkerboard of 8 x 8 cells whose
; dark and clear cells swap once a frame (with grey emulation on, the LCD shows their
; blend), the whole display inverted while A is held.
IO_PAGE        = $20
KEYS           = $52     ; active low
DISPLAY_MODE   = $80     ; bit 0 invert, bit 3 on
DISPLAY_ENABLE = $81
DISPLAY_STATUS = $8A     ; bit 4 set while the frame's lines are done
BITMAP         = $1000   ; 8 rows of 12 cells of 8 column bytes
KEY_A          = $01
PHASE          = $1500   ; the first cell's byte this frame: $00 or $FF
ROWS           = $1501   ; rows left to draw

    .org $9A
start:
    LD BR,#IO_PAGE
    LD [BR:DISPLAY_ENABLE],#$01
frame:
.late:                            ; the second half of a frame...
    LD A,[BR:DISPLAY_STATUS]
    AND A,#$10
    JRS Z,.late
.early:                           ; ...then the start of the next one
    LD A,[BR:DISPLAY_STATUS]
    AND A,#$10
    JRS NZ,.early
    LD A,[BR:KEYS]                ; on, bitmap, inverted while A is held
    CPL A
    AND A,#KEY_A
    OR A,#$08
    LD [BR:DISPLAY_MODE],A
    LD A,[PHASE]                  ; the cells swap
    CPL A
    LD [PHASE],A
    LD L,A
    LD A,#8
    LD [ROWS],A
    LD IX,#BITMAP
.row:
    LD A,L
    LD B,#12
.cell:
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    LD [IX],A
    INC IX
    CPL A
    DJR NZ,.cell
    LD A,L                        ; the next row starts with the other cell
    CPL A
    LD L,A
    LD A,[ROWS]
    DEC A
    LD [ROWS],A
    JRS NZ,.row
    JRL frame
