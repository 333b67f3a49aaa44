// int CallCdeclChecked(void* fn, const uint32_t* args, int count, uint32_t* result):
// pushes count arguments (args[0] last, so that it lies lowest), calls fn as
// a cdecl caller, stores fn's 32-bit result through result (when not null)
// and removes the arguments itself. Returns 0 when fn kept the stack pointer,
// the registers that a C caller expects to be kept and every argument slot;
// else 1 (stack pointer), 2 (kept register) or 3 (argument).
    .text
    .globl _CallCdeclChecked
    .def _CallCdeclChecked; .scl 2; .type 32; .endef
_CallCdeclChecked:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %esp, %ebp             // fn at 20(%ebp), args at 24, count at 28
    movl 28(%ebp), %ecx
    movl 24(%ebp), %edx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  movl %esp, %ebx             // where the stack must be after the call
    movl %ebp, %edi             // a second copy of the frame
    movl $0x51515151, %esi
    call *20(%ebp)
    movl 32(%ebp), %edx
    testl %edx, %edx
    jz 5f
    movl %eax, (%edx)
5:  movl $1, %eax
    cmpl %esp, %ebx
    jne 9f
    movl $2, %eax
    cmpl %ebp, %edi
    jne 9f
    cmpl $0x51515151, %esi
    jne 9f
    movl $3, %eax
    movl 28(%ebp), %ecx
    movl 24(%ebp), %edx
3:  testl %ecx, %ecx
    jz 4f
    decl %ecx
    movl (%edx,%ecx,4), %esi
    cmpl %esi, (%esp,%ecx,4)
    jne 9f
    jmp 3b
4:  xorl %eax, %eax
9:  movl %ebp, %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
