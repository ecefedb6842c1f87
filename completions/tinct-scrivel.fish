# SPDX-License-Identifier: MIT
# fish completion for tinct-scrivel: one FILE; the viewer reads no further argument.
complete -c tinct-scrivel -f
complete -c tinct-scrivel -n 'test (count (commandline -opc)) -eq 1' -F
