// beside a.h
