    .org $9A
loop:
    LD BR,#$20
    LD [BR:$80],#$08
    LD A,[BR:$52]
    LD IX,#$1000
    LD [IX],L
    INC IX
    ADD IX,#5
    SRL A
    JRS C,.skip
    LD L,#$FF
.skip:
    DJR NZ,loop
    CARS far
    JRS loop
far:
    RETE
