// The bytes behind ModelResources. Every resource becomes a hidden symbol holding the file, a
// zero byte after it, and a hidden 64-bit size; the assembler finds the files through -I (set in
// transcription/CMakeLists.txt, which also re-assembles this file when one of them changes).

.macro melvanta_embed name, file
    .section .rodata.\name, "a", @progbits
    .balign 64
    .globl \name
    .hidden \name
    .type \name, @object
\name:
    .incbin "\file"
.L\name\()_end:
    .byte 0
    .size \name, . - \name

    .balign 8
    .globl \name\()_size
    .hidden \name\()_size
    .type \name\()_size, @object
\name\()_size:
    .quad .L\name\()_end - \name
    .size \name\()_size, 8
.endm

melvanta_embed melvanta_features_model_ort, "features_model.ort"
melvanta_embed melvanta_cnn_contour_model, "cnn_contour_model.json"
melvanta_embed melvanta_cnn_note_model, "cnn_note_model.json"
melvanta_embed melvanta_cnn_onset_1_model, "cnn_onset_1_model.json"
melvanta_embed melvanta_cnn_onset_2_model, "cnn_onset_2_model.json"

// Data only: the stack of whatever links this stays non-executable.
    .section .note.GNU-stack, "", @progbits
