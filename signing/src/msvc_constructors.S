// Constructors under the Microsoft compiler's names: that compiler's callers
// expect a constructor to return the object's address in eax, ours return
// nothing. Both are thiscall (the object in ecx, the callee pops arguments).
        .text

        .globl  _qxc_msvc_PathInfoList_ctor
        .def    _qxc_msvc_PathInfoList_ctor; .scl 2; .type 32; .endef
_qxc_msvc_PathInfoList_ctor:
        pushl   %ecx
        call    __ZN12PathInfoListC1Ev
        popl    %eax
        ret

        .globl  _qxc_msvc_PathInfoList_copy_ctor
        .def    _qxc_msvc_PathInfoList_copy_ctor; .scl 2; .type 32; .endef
_qxc_msvc_PathInfoList_copy_ctor:
        pushl   %ecx
        pushl   8(%esp)
        call    __ZN12PathInfoListC1ERKS_
        popl    %eax
        ret     $4
