FROM a
# kilnar ignore=DF001 reason="x"
RUN b
# kilnar ignore=DF014
