// Callees that break the rules of a cdecl call, to show that CallCdeclChecked sees it.
    .globl _RemovesOneArgument
    .def _RemovesOneArgument; .scl 2; .type 32; .endef
_RemovesOneArgument:
    ret $4
    .globl _ChangesEsi
    .def _ChangesEsi; .scl 2; .type 32; .endef
_ChangesEsi:
    xorl %esi, %esi
    ret
    .globl _WritesFirstArgument
    .def _WritesFirstArgument; .scl 2; .type 32; .endef
_WritesFirstArgument:
    movl $0, 4(%esp)
    ret
