# Qt's headers, parsed once per library instead of once per source file: more
# than half of what a test or a window's source took to compile was reading
# them. Only headers that come from the system are precompiled, so that an
# edit of the project's own headers rebuilds no more than it did.
option(ZORV_PCH "Precompile Qt's headers" ON)

set(ZORV_PCH_CORE <QtCore/QtCore> <QCoro/QCoroTask> <chrono> <functional> <memory> <optional> <vector>)
set(ZORV_PCH_SERVICES ${ZORV_PCH_CORE} <QtSerialPort/QSerialPort> <QtNetwork/QTcpSocket>)
set(ZORV_PCH_WIDGETS ${ZORV_PCH_SERVICES} <QtGui/QtGui> <QtWidgets/QtWidgets>)
set(ZORV_PCH_TESTS ${ZORV_PCH_WIDGETS} <QtTest/QtTest>)

# zorv_precompile(target HEADERS...): the target's sources start from these headers.
function(zorv_precompile target)
  if(ZORV_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()

# zorv_precompile_like(target other): the target reuses other's precompiled
# headers (the same compile options, as the test programs on their library).
function(zorv_precompile_like target other)
  if(ZORV_PCH)
    target_precompile_headers(${target} REUSE_FROM ${other})
  endif()
endfunction()
