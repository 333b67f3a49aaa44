// Common tail of every entry point whose slot is still empty.
// On entry: [esp] = record, [esp+4] = caller's return address, then the
// caller's arguments. Binds the record and continues into the slot as if
// the caller had jumped there itself.

    .text
    .balign 16
    .globl _HostStubThunk
    .def _HostStubThunk; .scl 2; .type 32; .endef
_HostStubThunk:
    pushl %eax
    pushl %ecx
    pushl %edx
    pushfl
    movl 16(%esp), %eax
    pushl %eax
    call _LazyBindHostFunction
    addl $4, %esp
    popfl
    popl %edx
    popl %ecx
    popl %eax
    xchgl (%esp), %eax      // eax = record, record's stack cell = old eax
    movl (%eax), %eax       // eax = bound address
    xchgl (%esp), %eax      // restore eax, stack top = bound address
    ret                     // pops the address and jumps; caller's frame as on entry
