// A library of resources only (its description's pages, sheets, pictures and strings); it has no code.
