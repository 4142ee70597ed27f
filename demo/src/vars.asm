; ---------------------------------------------------------------- work RAM
; Page 0 holds the play screen's tile maps at 000h-33Fh and 800h-B3Fh; the
; rest of the page is ours. 340h-3FFh is copied to the other page whenever
; the program moves between pages, so both see the same settings, credits
; and scores. The statistics tracker reads three of these bytes in page 0:
; the score at 381h-383h, the lives at 390h and the in-play flag at 3A2h.
; The stack grows down from the top of whichever page is selected.

            org 4340h
credits     ds 1        ; 0-9
coins       ds 1        ; coins put in towards the next credit
coinage     ds 1        ; coins per credit, 1 or 2
startLives  ds 1        ; 3-6 from the switches
bonusA      ds 3        ; first bonus ship at this score (BCD)
bonusB      ds 3        ; second bonus ship
hiscore     ds 3        ; BCD, most significant pair first
prevIn      ds 1        ; controls held last frame (1 = held)
held        ds 1        ; controls held this frame
pressed     ds 1        ; controls that went down this frame
seed        ds 2        ; random number state, never 0
frame       ds 1        ; counts frames
scrollPos   ds 1        ; background scroll
sndA        ds 1        ; last value for sound register A
sndB        ds 1        ; last value for sound register B (tune in bits 7-6)
hudDirty    ds 1        ; the score rows need redrawing
sfxShot     ds 1        ; frames left of the shot sound
sfxBoom     ds 1        ; frames left of the explosion noise
sfxDie      ds 1        ; frames left of the ship's explosion noise
sfxCoin     ds 1        ; frames left of the coin blip
lastScore   ds 3        ; the last game's score, for the title screen
tmpKind     ds 1        ; scratch for fillStars

            org 4381h
score       ds 3        ; BCD, most significant pair first
wave        ds 1        ; BCD
waveN       ds 1        ; binary wave number
bonusStage  ds 1        ; bonus ships given, 0-2
flashT      ds 1        ; frames left of the hit flash
stateT      ds 1        ; timer of the current game state
gameState   ds 1        ; GS_... below
spawnT      ds 1        ; frames to the next enemy
waveLeft    ds 1        ; enemies still to come in this wave
enemySpeed  ds 1        ; frames per enemy step
bombT       ds 1        ; frames to the next bomb
leave       ds 1        ; set when the game is over and the title should return

            org 4390h
lives       ds 1        ; ships left, the one in play included
motherT     ds 2        ; frames to the next mothership

            org 43A2h
inPlay      ds 1        ; exactly 1 while a game is in progress

GS_READY    equ 0
GS_PLAY     equ 1
GS_DYING    equ 2
GS_OVER     equ 3

; Objects, only in page 0.
            org 4400h
plX         ds 1        ; the ship's left column
plMoveT     ds 1        ; frames to the next step while a direction is held
plShield    ds 1        ; frames of shield left
plCool      ds 1        ; frames before the shield can be raised again
shownBuf    ds 2        ; tiles on screen: address, code; 3 bytes each
shownCount  ds 1
nextBuf     ds 2        ; tiles for the next frame
nextEnd     ds 2
nextCount   ds 1
shots       ds NSHOTS * OBJSIZE     ; +0 active, +1 column, +2 half-row
enemies     ds NENEMIES * OBJSIZE   ; +0 state, +1 column, +2 row, +3 type, +4 timer, +5 direction
bombs       ds NBOMBS * OBJSIZE     ; +0 active, +1 column, +2 half-row
mother      ds OBJSIZE              ; +0 state, +1 column, +2 direction, +3 timer
objEnd
listA       ds 32 * 3   ; the two tile lists
listB       ds 32 * 3

EN_FREE     equ 0
EN_ALIVE    equ 1
EN_BOOM     equ 2
EXPLODE     equ 12      ; frames of an enemy's explosion
