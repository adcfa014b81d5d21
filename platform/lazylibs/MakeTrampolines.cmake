# cmake -DSYMBOLS=<list> -DSONAME=<soname> -DOUTPUT=<file.cpp> -P MakeTrampolines.cmake
#
# Writes the x86-64 trampolines of one library from its symbol list (one name a line, "#" starts a
# comment). Each symbol becomes a hidden function that jumps through its slot. Every slot first
# holds a small entry that notes the symbol's index and goes to the library's resolver, which
# saves the argument registers (rdi, rsi, rdx, rcx, r8, r9, rax for the vector-register count of
# variadic calls, xmm0-xmm7), has NorvaneLazyLibraryLoad (LazyLibrary.cpp) open the library and
# fill all its slots, restores them and jumps to the symbol. r10 and r11 carry no argument. The
# resolver has call-frame information, so that a debugger walks out of the library's loading.
foreach(_variable SYMBOLS SONAME OUTPUT)
  if(NOT DEFINED ${_variable})
    message(FATAL_ERROR "MakeTrampolines.cmake: ${_variable} is not set")
  endif()
endforeach()

file(STRINGS "${SYMBOLS}" _lines)
set(_names)
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "#.*" "" _line "${_line}")
  string(STRIP "${_line}" _line)
  if(_line STREQUAL "")
    continue()
  endif()
  if(NOT _line MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    message(FATAL_ERROR "${SYMBOLS}: \"${_line}\" is not a symbol name")
  endif()
  list(APPEND _names "${_line}")
endforeach()
list(LENGTH _names _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "${SYMBOLS} names no symbol")
endif()

set(_stubs "")
set(_entries "")
set(_slots "")
set(_strings "")
set(_index 0)
foreach(_name IN LISTS _names)
  math(EXPR _offset "${_index} * 8")
  string(APPEND _stubs
    "\t.globl ${_name}\n\t.hidden ${_name}\n\t.type ${_name}, @function\n\t.p2align 3\n"
    "${_name}:\n\tjmp *.Lslots+${_offset}(%rip)\n\t.size ${_name}, .-${_name}\n")
  string(APPEND _entries ".Lfirst${_index}:\n\tmovl $${_index}, %r11d\n\tjmp .Lresolve\n")
  string(APPEND _slots "\t.quad .Lfirst${_index}\n")
  string(APPEND _strings "\t.asciz \"${_name}\"\n")
  math(EXPR _index "${_index} + 1")
endforeach()

file(WRITE "${OUTPUT}.tmp" "// Trampolines of ${SONAME}, written by MakeTrampolines.cmake from ${SYMBOLS}.
// NOLINTBEGIN
asm(R\"(
\t.text
${_stubs}
${_entries}
.Lresolve:
\t.cfi_startproc
\tpushq %rbp
\t.cfi_def_cfa_offset 16
\t.cfi_offset %rbp, -16
\tmovq %rsp, %rbp
\t.cfi_def_cfa_register %rbp
\tpushq %r11
\tpushq %rdi
\tpushq %rsi
\tpushq %rdx
\tpushq %rcx
\tpushq %r8
\tpushq %r9
\tpushq %rax
\tsubq $128, %rsp
\tmovdqu %xmm0, 0(%rsp)
\tmovdqu %xmm1, 16(%rsp)
\tmovdqu %xmm2, 32(%rsp)
\tmovdqu %xmm3, 48(%rsp)
\tmovdqu %xmm4, 64(%rsp)
\tmovdqu %xmm5, 80(%rsp)
\tmovdqu %xmm6, 96(%rsp)
\tmovdqu %xmm7, 112(%rsp)
\tleaq .Llibrary(%rip), %rdi
\tcall NorvaneLazyLibraryLoad
\tmovdqu 0(%rsp), %xmm0
\tmovdqu 16(%rsp), %xmm1
\tmovdqu 32(%rsp), %xmm2
\tmovdqu 48(%rsp), %xmm3
\tmovdqu 64(%rsp), %xmm4
\tmovdqu 80(%rsp), %xmm5
\tmovdqu 96(%rsp), %xmm6
\tmovdqu 112(%rsp), %xmm7
\taddq $128, %rsp
\tpopq %rax
\tpopq %r9
\tpopq %r8
\tpopq %rcx
\tpopq %rdx
\tpopq %rsi
\tpopq %rdi
\tpopq %r11
\tpopq %rbp
\t.cfi_def_cfa %rsp, 8
\tleaq .Lslots(%rip), %r10
\tjmp *(%r10,%r11,8)
\t.cfi_endproc

\t.data
\t.p2align 3
.Lslots:
${_slots}
.Llibrary:
\t.quad .Lsoname
\t.quad .Lnames
\t.quad .Lslots
\t.quad ${_count}
\t.quad 0

\t.section .rodata
.Lsoname:
\t.asciz \"${SONAME}\"
.Lnames:
${_strings}
\t.text
)\");
// NOLINTEND
")
# Unchanged output keeps its time stamp: nothing recompiles.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
