-- Schema version: the till works only on tenant databases of this version.
INSERT INTO REGISTRY (MAINKEY, NAME, VAL_CHAR, VAL_TYP) VALUES ('MAIN', 'DB_VERSION', '1.42', 1);
