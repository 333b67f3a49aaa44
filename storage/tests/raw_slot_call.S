// uint64_t RawSlotCall(void* object, int32_t slot, const uint32_t* args,
//                      int32_t count, int32_t popsFloat, void* resultMemory)
// Calls operation number `slot` of the object's table as this compiler calls
// a member function: the object in ECX and the arguments on the stack; for a
// result returned through memory, ECX holds that memory and the object is
// the first stack argument. Whatever the operation removes from the stack is
// put back; a floating-point result is dropped.
        .text
        .globl  _RawSlotCall
_RawSlotCall:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movl    16(%ebp), %esi
        movl    20(%ebp), %ecx
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%esi,%ecx,4)
        jmp     1b
2:      movl    8(%ebp), %edx
        movl    (%edx), %eax
        movl    12(%ebp), %ebx
        movl    28(%ebp), %ecx
        testl   %ecx, %ecx
        jz      4f
        pushl   %edx
        jmp     5f
4:      movl    %edx, %ecx
5:      call    *(%eax,%ebx,4)
        cmpl    $0, 24(%ebp)
        je      3f
        fstp    %st(0)
3:      leal    -12(%ebp), %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
