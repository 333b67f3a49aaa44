// uint32_t CallWords(void* fn, int32_t count, const uint32_t* words, int32_t* removed)
// Pushes count argument words (the first one last, as a C caller does),
// calls fn and stores how many bytes of arguments fn removed itself.
    .text
    .globl _CallWords
    .def _CallWords; .scl 2; .type 32; .endef
_CallWords:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 8(%ebp), %ebx
    movl 12(%ebp), %ecx
    movl 16(%ebp), %esi
    movl %esp, %edi
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:  call *%ebx
    movl %esp, %ecx
    subl %edi, %ecx
    movl 12(%ebp), %edx
    leal (%ecx,%edx,4), %ecx
    movl 20(%ebp), %edx
    movl %ecx, (%edx)
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
