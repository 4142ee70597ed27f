; ---------------------------------------------------------------- tables and texts

; Tile codes of ASCII 20h-5Fh in the font (0: not drawn).
asciiTab:   db 0, 27h, 0, 0, 0, 0, 0, 2Ch, 2Eh, 2Fh, 0, 0, 2Dh, 25h, 26h, 2Ah     ; space ! " # $ % & ' ( ) * + , - . /
            db 01h, 02h, 03h, 04h, 05h, 06h, 07h, 08h, 09h, 0Ah                   ; 0-9
            db 28h, 0, 0, 2Bh, 0, 29h                                             ; : ; < = > ?
            db 0, 0Bh, 0Ch, 0Dh, 0Eh, 0Fh, 10h, 11h, 12h, 13h, 14h, 15h, 16h, 17h, 18h, 19h  ; @ A-O
            db 1Ah, 1Bh, 1Ch, 1Dh, 1Eh, 1Fh, 20h, 21h, 22h, 23h, 24h, 0, 0, 0, 0, 0   ; P-Z [ \ ] ^ _

; The score rows. Row 0 and 1 reach the landscape view's side panels in
; three regions (columns 1-7, 9-17, 19-25); row 2 in three small ones
; (columns 3-4, 10-15, 21-22), which is where its numbers go.
hudTexts:   db 1, 0, FONT_ACC, "SCORE", 0
            db 9, 0, FONT_ACC, "HI-SCORE", 0
            db 20, 0, FONT_ACC, "SHIPS", 0
            db 1, 2, FONT_HUD, "CR", 0
            db 10, 2, FONT_HUD, "WAVE", 0
            db 19, 2, FONT_HUD, "SH", 0
            db 0FFh

titleTexts: db 7, 6, FONT_ACC, "Q U E L B A R", 0
            db 9, 9, FONT_HUD, "DEMO GAME", 0
            db 7, 12, FONT_ACC, "- SCORE TABLE -", 0
            db 9, 14, FONT_HUD, "10 POINTS", 0
            db 9, 16, FONT_HUD, "20 POINTS", 0
            db 9, 18, FONT_HUD, "30 POINTS", 0
            db 9, 20, FONT_HUD, "??? POINTS", 0
            db 2, 26, FONT_HUD, "BONUS SHIP", 0
            db 14, 26, FONT_HUD, "000", 0
            db 19, 26, FONT_HUD, "0000", 0
            db 2, 29, FONT_ACC, "MOVE  FIRE  SHIELD", 0
            db 0FFh

; Pictures beside the score table: column, row, tile.
tableArt:   db 6, 14, T_ENEMY
            db 6, 16, T_ENEMY + 2
            db 6, 18, T_ENEMY + 4
            db 4, 20, T_MOTHER
            db 5, 20, T_MOTHER + 1
            db 6, 20, T_MOTHER + 2
            db 0FFh

oneCoinText: db 5, 24, FONT_HUD, "1 COIN  1 CREDIT", 0
            db 0FFh
twoCoinText: db 5, 24, FONT_HUD, "2 COINS 1 CREDIT", 0
            db 0FFh

blankPrompt: db 7, 22, FONT_ACC, "            ", 0
            db 0FFh
coinPrompt: db 7, 22, FONT_ACC, " INSERT COIN", 0
            db 0FFh
startPrompt: db 7, 22, FONT_ACC, " PRESS START", 0
            db 0FFh

readyText:  db 8, 16, FONT_ACC, "GET READY", 0
            db 0FFh
clearReady: db 8, 16, FONT_ACC, "         ", 0
            db 0FFh
overText:   db 8, 15, FONT_ACC, "GAME  OVER", 0
            db 0FFh
waveText:   db 9, 16, FONT_ACC, "WAVE", 0
            db 0FFh

; Points per enemy type, BCD.
points:     db 10h, 20h, 30h
