    .org
    .db
    LD Q,#1
    JRS nowhere
dup:
dup:
    .fill -1
    .dw 70000
    .include noquotes
