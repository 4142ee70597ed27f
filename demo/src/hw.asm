; ---------------------------------------------------------------- the board
; Addresses the program talks to, and the tile codes of tiles.txt.

VIDEO     equ 5000h   ; write: bit 0 page, bit 1 palette bank
SCROLL    equ 5800h   ; write: background scroll
SOUNDA    equ 6000h   ; write: sound register A
SOUNDB    equ 6800h   ; write: sound register B
INPUT     equ 7000h   ; read: controls, active low
SWITCH    equ 7800h   ; read: DIP switches; bit 7 is 1 while the picture is drawn

FGMAP     equ 4000h   ; foreground tile map of the selected page
BGMAP     equ 4800h   ; background tile map of the selected page

PLAYVID   equ 00h     ; page 0, palette bank 0: play
FLASHVID  equ 02h     ; page 0, palette bank 1: the flash when the ship is hit
TITLEVID  equ 03h     ; page 1, palette bank 1: the title screen

; Control bits as "held" and "pressed" keep them: 1 = active.
IN_COIN   equ 01h
IN_START  equ 02h
IN_FIRE   equ 10h
IN_RIGHT  equ 20h
IN_LEFT   equ 40h
IN_SHIELD equ 80h

; Foreground tiles
FONT_HUD  equ 00h     ; glyphs at 01h-2Fh: the score rows' font
FONT_ACC  equ 40h     ; the same glyphs at 41h-6Fh in accent colours
T_SHIP    equ 80h     ; 2x2
T_SHIELD  equ 84h     ; 2x2
T_SHOT    equ 88h     ; +0 upper half of the tile, +1 lower half
T_LIFE    equ 8Ah
T_ENEMY   equ 0A0h    ; + 2 * type + animation frame
T_BOOM    equ 0A6h    ; three frames
T_MOTHER  equ 0C0h    ; 3 tiles; frame 1 at +3
T_BOMB    equ 0C6h    ; +0 upper half, +1 lower half
T_MBOOM   equ 0C8h    ; 3 tiles
T_GROUND  equ 0E0h
T_BAR     equ 0E1h

; Background tiles
B_STARS   equ 00h     ; space 00, stars 01-04
B_TSTARS  equ 20h     ; the same in the title colours
B_HAZE    equ 25h     ; 25-28
B_PLANET  equ 40h     ; 2x2

; Portrait geometry, in tiles: 26 columns (0 left) by 32 rows (0 top).
MAXCOL    equ 25
MOTHROW   equ 3       ; the mothership's row
TOPROW    equ 4       ; where enemies appear
SHIPROW   equ 29      ; the ship covers rows 29 and 30
GROUNDROW equ 31

NSHOTS    equ 2
NENEMIES  equ 8
NBOMBS    equ 3
OBJSIZE   equ 8       ; bytes per object slot
