// int CallChecked(void* fn, int32_t arg): calls fn(arg) with known values in
// every register that a C caller expects to be kept, and returns fn's result,
// or 0x7EADBEEF when a kept register or the stack pointer came back changed.
    .text
    .globl _CallChecked
    .def _CallChecked; .scl 2; .type 32; .endef
_CallChecked:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax         // fn
    movl 24(%esp), %ecx         // arg
    movl $0x5EB05EB0, %ebx
    movl $0x51515151, %esi
    movl $0xD1D1D1D1, %edi
    movl %esp, %ebp
    pushl %ecx
    call *%eax
    addl $4, %esp
    cmpl %esp, %ebp
    jne 1f
    cmpl $0x5EB05EB0, %ebx
    jne 1f
    cmpl $0x51515151, %esi
    jne 1f
    cmpl $0xD1D1D1D1, %edi
    jne 1f
    jmp 2f
1:  movl $0x7EADBEEF, %eax
2:  popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
