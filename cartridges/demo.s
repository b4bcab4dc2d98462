; SPDX-License-Identifier: MIT
; demo.min: a tour of the handheld.
;
; The LCD is split into three bands by changing the scroll registers between lines
; (each line is drawn right after its own slice of 32 instructions):
;   lines  0-15  cell rows 0-1: the 24-bit and 8-bit timers and the contrast, in hex;
;   lines 16-31  a band of patterns scrolling sideways, one dot a frame;
;   lines 32-63  cell rows 4-7: a field with a cursor that the pad moves, and on the
;                last row a strip that flickers every frame (grey with grey emulation).
; A raises the contrast, B lowers it, C switches between tile and bitmap mode.
    .include "io.inc"

MAP_WIDTH = 12
BAND_ROW  = 24                  ; map row shown on line 16 while the band is drawn
FIELD_TOP = 4                   ; first cell row of the field
FIELD_BOTTOM = 6                ; last cell row the cursor may reach

T_BLANK   = 0                   ; tiles 1..16 are the hex digits
T_CHECKER = 17
T_CURSOR  = 18
T_SOLID   = 19
T_STRIPES = 20
T_BRICK   = 21
T_DOTS    = 22

; Variables in RAM, above the tile map.
FRAME    = $1F00                ; frame counter
HELD     = $1F01                ; buttons held this frame (1 = held)
PREVIOUS = $1F02                ; buttons held last frame
CONTRAST = $1F03
CURSOR_X = $1F04
CURSOR_Y = $1F05
BAND_X   = $1F06

    .org $9A
start:
    LD BR,#IO_PAGE
    LD [BR:TILE_BASE_LOW],#tiles & $FF
    LD [BR:TILE_BASE_HIGH],#tiles >> 8
    LD [BR:DISPLAY_MODE],#$0A   ; display on, tile mode, 12 cells wide
    LD [BR:DISPLAY_ENABLE],#$01
    LD [BR:TIMER24_CTRL],#$03   ; clear and start both timers
    LD [BR:TIMER8_CTRL],#$03
    LD A,#31
    LD [CONTRAST],A
    LD A,#5
    LD [CURSOR_X],A
    LD A,#FIELD_TOP + 1
    LD [CURSOR_Y],A
    CARL draw_bitmap
    CARL draw_map
    CARL draw_cursor

main:
    ; Wait for the end of this frame's lines, then for the first slice of the next.
.wait_done:
    LD A,[BR:DISPLAY_STATUS]
    AND A,#$10
    JRS Z,.wait_done
.wait_start:
    LD A,[BR:DISPLAY_STATUS]
    AND A,#$10
    JRS NZ,.wait_start

    ; Slice 0: the timer band is drawn unscrolled.
    LD [BR:SCROLL_Y],#0
    LD [BR:SCROLL_X],#0
    LD B,#250                   ; about 17 slices of 32 instructions
.delay1:
    DJR NZ,.delay1
    LD B,#250
.delay2:
    DJR NZ,.delay2
    LD B,#40
.delay3:
    DJR NZ,.delay3
    ; Slice 17: the scrolling band reads map rows 24-25.
    LD [BR:SCROLL_Y],#(BAND_ROW - 2) * 8
    LD A,[BAND_X]
    LD [BR:SCROLL_X],A
    LD B,#250                   ; 16 slices more
.delay4:
    DJR NZ,.delay4
    LD B,#250
.delay5:
    DJR NZ,.delay5
    LD B,#20
.delay6:
    DJR NZ,.delay6
    ; Slice 33: the field, unscrolled again.
    LD [BR:SCROLL_Y],#0
    LD [BR:SCROLL_X],#0

    ; The rest of the frame's work waits until the lines are done.
.wait_lines:
    LD A,[BR:DISPLAY_STATUS]
    AND A,#$10
    JRS Z,.wait_lines

    LD A,[FRAME]
    INC A
    LD [FRAME],A
    LD A,[BAND_X]
    INC A
    LD [BAND_X],A

    ; Buttons: the key register is active low.
    LD A,[HELD]
    LD [PREVIOUS],A
    LD A,[BR:KEYS]
    CPL A
    LD [HELD],A

    CARL contrast_keys
    CARL mode_key
    CARL cursor_keys
    CARL flicker
    CARL show_numbers
    JRL main

; A raises and B lowers the contrast every fourth frame they are held.
contrast_keys:
    LD A,[FRAME]
    AND A,#3
    JRS NZ,.apply
    LD A,[HELD]
    BIT A,#KEY_A
    JRS Z,.not_a
    LD A,[CONTRAST]
    CP A,#63
    JRS Z,.not_a
    INC A
    LD [CONTRAST],A
.not_a:
    LD A,[HELD]
    BIT A,#KEY_B
    JRS Z,.apply
    LD A,[CONTRAST]
    CP A,#0
    JRS Z,.apply
    DEC A
    LD [CONTRAST],A
.apply:
    LD [BR:LCD_COMMAND],#$81
    LD A,[CONTRAST]
    LD [BR:LCD_DATA],A
    RET

; C, on the frame it goes down, switches between tile and bitmap mode.
mode_key:
    LD A,[PREVIOUS]
    CPL A
    AND A,[HELD]
    BIT A,#KEY_C
    JRS Z,.done
    LD A,[BR:DISPLAY_MODE]
    XOR A,#$02
    LD [BR:DISPLAY_MODE],A
.done:
    RET

; The pad moves the cursor one cell every eighth frame.
cursor_keys:
    LD A,[FRAME]
    AND A,#7
    JRS NZ,cursor_still
    LD A,[HELD]
    AND A,#KEY_UP | KEY_DOWN | KEY_LEFT | KEY_RIGHT
    JRS Z,cursor_still
    LD A,#T_DOTS                ; put the field back under the old place
    CARL put_at_cursor
    LD A,[HELD]
    BIT A,#KEY_LEFT
    JRS Z,.not_left
    LD A,[CURSOR_X]
    CP A,#0
    JRS Z,.not_left
    DEC A
    LD [CURSOR_X],A
.not_left:
    LD A,[HELD]
    BIT A,#KEY_RIGHT
    JRS Z,.not_right
    LD A,[CURSOR_X]
    CP A,#MAP_WIDTH - 1
    JRS Z,.not_right
    INC A
    LD [CURSOR_X],A
.not_right:
    LD A,[HELD]
    BIT A,#KEY_UP
    JRS Z,.not_up
    LD A,[CURSOR_Y]
    CP A,#FIELD_TOP
    JRS Z,.not_up
    DEC A
    LD [CURSOR_Y],A
.not_up:
    LD A,[HELD]
    BIT A,#KEY_DOWN
    JRS Z,.not_down
    LD A,[CURSOR_Y]
    CP A,#FIELD_BOTTOM
    JRS Z,.not_down
    INC A
    LD [CURSOR_Y],A
.not_down:
draw_cursor:
    LD A,#T_CURSOR
    CARL put_at_cursor
cursor_still:
    RET

; Writes tile A at the cursor's cell of the map.
put_at_cursor:
    PUSH BA
    LD A,[CURSOR_Y]
    LD L,A
    LD A,#MAP_WIDTH
    MLT                         ; HL = row * width
    LD A,[CURSOR_X]
    LD B,#0
    ADD HL,BA
    ADD HL,#TILE_MAP
    POP BA
    LD [HL],A
    RET

; The last field row's right half alternates solid and blank every frame.
flicker:
    LD A,[FRAME]
    AND A,#1
    LD A,#T_SOLID
    JRS Z,.put
    LD A,#T_BLANK
.put:
    LD HL,#TILE_MAP + 7 * MAP_WIDTH + 8
    LD [HL],A
    INC HL
    LD [HL],A
    INC HL
    LD [HL],A
    INC HL
    LD [HL],A
    RET

; Cell row 0: the 24-bit timer, a gap, the 8-bit timer. Cell row 1: the contrast.
show_numbers:
    LD IX,#TILE_MAP
    LD A,[BR:TIMER24_HIGH]
    CARL puthex
    LD A,[BR:TIMER24_MID]
    CARL puthex
    LD A,[BR:TIMER24_LOW]
    CARL puthex
    LD IX,#TILE_MAP + 10
    LD A,[BR:TIMER8]
    CARL puthex
    LD IX,#TILE_MAP + MAP_WIDTH + 10
    LD A,[CONTRAST]
    CARL puthex
    RET

    .include "puthex.inc"

; The map: the band's rows carry a repeating run of patterns, the field is dotted,
; its last row striped on the left.
draw_map:
    LD HL,#TILE_MAP + BAND_ROW * MAP_WIDTH
    LD B,#48
.band:
    LD A,B
    AND A,#3
    ADD A,#T_CHECKER
    CP A,#T_CURSOR
    JRS NZ,.band_tile
    LD A,#T_BRICK
.band_tile:
    LD [HL],A
    INC HL
    DJR NZ,.band
    LD HL,#TILE_MAP + FIELD_TOP * MAP_WIDTH
    LD B,#3 * MAP_WIDTH
.field:
    LD [HL],#T_DOTS
    INC HL
    DJR NZ,.field
    LD B,#8
.strip:
    LD [HL],#T_STRIPES
    INC HL
    DJR NZ,.strip
    RET

; Bitmap mode shows RAM from $1000 as dots: fill the first 768 bytes with a weave.
draw_bitmap:
    LD HL,#BITMAP
    LD BA,#768
.fill:
    PUSH BA
    LD A,L
    LD B,H
    XOR A,B
    LD [HL],A
    POP BA
    INC HL
    DEC BA
    JRS NZ,.fill
    RET

    .org $4000
tiles:
    .include "font.inc"
    .db $55,$AA,$55,$AA,$55,$AA,$55,$AA   ; checker
    .db $FF,$81,$81,$81,$81,$81,$81,$FF   ; cursor: a box
    .db $FF,$FF,$FF,$FF,$FF,$FF,$FF,$FF   ; solid
    .db $11,$22,$44,$88,$11,$22,$44,$88   ; stripes
    .db $EF,$EF,$EF,$E0,$FE,$FE,$FE,$0E   ; brick
    .db $00,$00,$00,$10,$00,$00,$00,$01   ; dots
