$ QWSprig message file: one message a line, "number=text".
$ A text may be quoted to keep leading or trailing blanks; \n starts a new line.
347="Invalid parameter value in the statement: "
