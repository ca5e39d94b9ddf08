-- The catalogue database: four tables, read and written by the program and by the SQL console.
-- Storage: texts UTF-8, quantities REAL, dates ISO text "YYYY-MM-DD HH:MM:SS", truth values 0/1.
-- Records are numbered in rowid order. The triggers below turn the value forms that statements
-- carry as text ('12', 'True', '12.5', '17.12.2026') into those types, whoever writes them, and refuse
-- values that do not convert. Quoted integers and decimals are converted by the columns' affinity.
PRAGMA journal_mode = WAL;

CREATE TABLE REACTIV (
    R_code          INTEGER,
    R_name          TEXT,
    R_formul        TEXT,
    R_comment       TEXT,
    R_year_quant    REAL,
    R_current_quant REAL,
    is_equipment    BOOLEAN,
    R_class         INTEGER,
    S_code          INTEGER
);

CREATE TABLE BALANSE (
    BS_code    INTEGER,
    R_code     INTEGER,
    BS_isinput BOOLEAN,
    BS_ioquant REAL,
    BS_date    DATETIME,
    BS_comment TEXT
);

CREATE TABLE STORAGE (
    S_code    INTEGER,
    S_name    TEXT,
    S_place   TEXT,
    S_comment TEXT
);

CREATE TABLE WARNCLASS (
    R_class INTEGER,
    W_text  TEXT,
    W_ico   BLOB
);

CREATE INDEX REACTIV_R_code ON REACTIV (R_code);
CREATE INDEX BALANSE_BS_date ON BALANSE (BS_date);
CREATE INDEX BALANSE_R_code ON BALANSE (R_code);

CREATE TRIGGER REACTIV_insert AFTER INSERT ON REACTIV
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field R_code: an integer is expected')
     WHERE typeof(NEW.R_code) NOT IN ('integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field R_year_quant: a number is expected')
     WHERE typeof(NEW.R_year_quant) NOT IN ('real', 'integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field R_current_quant: a number is expected')
     WHERE typeof(NEW.R_current_quant) NOT IN ('real', 'integer', 'null');
    -- is_equipment: 'True'/'False' in any case and numbers become 1 or 0
    UPDATE REACTIV SET is_equipment = CASE WHEN typeof(is_equipment) = 'text' THEN lower(trim(is_equipment)) = 'true' ELSE is_equipment <> 0 END
     WHERE rowid = NEW.rowid AND is_equipment IS NOT NULL AND NOT (typeof(is_equipment) = 'integer' AND is_equipment IN (0, 1))
       AND (typeof(is_equipment) IN ('integer', 'real') OR lower(trim(is_equipment)) IN ('true', 'false'));
    SELECT RAISE(ABORT, 'Invalid value for field is_equipment: a truth value is expected') FROM REACTIV
     WHERE rowid = NEW.rowid AND is_equipment IS NOT NULL AND NOT (typeof(is_equipment) = 'integer' AND is_equipment IN (0, 1));
    SELECT RAISE(ABORT, 'Invalid value for field R_class: an integer is expected')
     WHERE typeof(NEW.R_class) NOT IN ('integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field S_code: an integer is expected')
     WHERE typeof(NEW.S_code) NOT IN ('integer', 'null');
END;

CREATE TRIGGER REACTIV_update AFTER UPDATE ON REACTIV
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field R_code: an integer is expected')
     WHERE typeof(NEW.R_code) NOT IN ('integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field R_year_quant: a number is expected')
     WHERE typeof(NEW.R_year_quant) NOT IN ('real', 'integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field R_current_quant: a number is expected')
     WHERE typeof(NEW.R_current_quant) NOT IN ('real', 'integer', 'null');
    -- is_equipment: 'True'/'False' in any case and numbers become 1 or 0
    UPDATE REACTIV SET is_equipment = CASE WHEN typeof(is_equipment) = 'text' THEN lower(trim(is_equipment)) = 'true' ELSE is_equipment <> 0 END
     WHERE rowid = NEW.rowid AND is_equipment IS NOT NULL AND NOT (typeof(is_equipment) = 'integer' AND is_equipment IN (0, 1))
       AND (typeof(is_equipment) IN ('integer', 'real') OR lower(trim(is_equipment)) IN ('true', 'false'));
    SELECT RAISE(ABORT, 'Invalid value for field is_equipment: a truth value is expected') FROM REACTIV
     WHERE rowid = NEW.rowid AND is_equipment IS NOT NULL AND NOT (typeof(is_equipment) = 'integer' AND is_equipment IN (0, 1));
    SELECT RAISE(ABORT, 'Invalid value for field R_class: an integer is expected')
     WHERE typeof(NEW.R_class) NOT IN ('integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field S_code: an integer is expected')
     WHERE typeof(NEW.S_code) NOT IN ('integer', 'null');
END;

CREATE TRIGGER BALANSE_insert AFTER INSERT ON BALANSE
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field BS_code: an integer is expected')
     WHERE typeof(NEW.BS_code) NOT IN ('integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field R_code: an integer is expected')
     WHERE typeof(NEW.R_code) NOT IN ('integer', 'null');
    -- BS_isinput: 'True'/'False' in any case and numbers become 1 or 0
    UPDATE BALANSE SET BS_isinput = CASE WHEN typeof(BS_isinput) = 'text' THEN lower(trim(BS_isinput)) = 'true' ELSE BS_isinput <> 0 END
     WHERE rowid = NEW.rowid AND BS_isinput IS NOT NULL AND NOT (typeof(BS_isinput) = 'integer' AND BS_isinput IN (0, 1))
       AND (typeof(BS_isinput) IN ('integer', 'real') OR lower(trim(BS_isinput)) IN ('true', 'false'));
    SELECT RAISE(ABORT, 'Invalid value for field BS_isinput: a truth value is expected') FROM BALANSE
     WHERE rowid = NEW.rowid AND BS_isinput IS NOT NULL AND NOT (typeof(BS_isinput) = 'integer' AND BS_isinput IN (0, 1));
    SELECT RAISE(ABORT, 'Invalid value for field BS_ioquant: a number is expected')
     WHERE typeof(NEW.BS_ioquant) NOT IN ('real', 'integer', 'null');
    -- BS_date: ISO text with the time of day; a short date d.M.yyyy becomes that day at 00:00
    UPDATE BALANSE SET BS_date = CASE
         WHEN BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN coalesce(datetime(BS_date), BS_date)
         ELSE printf('%04d-%02d-%02d 00:00:00', substr(BS_date, instr(BS_date, '.') + instr(substr(BS_date, instr(BS_date, '.') + 1), '.') + 1),
                     substr(BS_date, instr(BS_date, '.') + 1, instr(substr(BS_date, instr(BS_date, '.') + 1), '.') - 1), substr(BS_date, 1, instr(BS_date, '.') - 1)) END
     WHERE rowid = NEW.rowid AND typeof(BS_date) = 'text' AND NOT (BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(BS_date, '+0 days') = BS_date)
       AND (BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' OR BS_date GLOB '[0-9].[0-9].[0-9][0-9][0-9][0-9]' OR BS_date GLOB '[0-9][0-9].[0-9].[0-9][0-9][0-9][0-9]' OR BS_date GLOB '[0-9].[0-9][0-9].[0-9][0-9][0-9][0-9]' OR BS_date GLOB '[0-9][0-9].[0-9][0-9].[0-9][0-9][0-9][0-9]');
    SELECT RAISE(ABORT, 'Invalid value for field BS_date: a date is expected') FROM BALANSE
     WHERE rowid = NEW.rowid AND BS_date IS NOT NULL
       AND NOT (typeof(BS_date) = 'text' AND BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(BS_date, '+0 days') = BS_date);
END;

CREATE TRIGGER BALANSE_update AFTER UPDATE ON BALANSE
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field BS_code: an integer is expected')
     WHERE typeof(NEW.BS_code) NOT IN ('integer', 'null');
    SELECT RAISE(ABORT, 'Invalid value for field R_code: an integer is expected')
     WHERE typeof(NEW.R_code) NOT IN ('integer', 'null');
    -- BS_isinput: 'True'/'False' in any case and numbers become 1 or 0
    UPDATE BALANSE SET BS_isinput = CASE WHEN typeof(BS_isinput) = 'text' THEN lower(trim(BS_isinput)) = 'true' ELSE BS_isinput <> 0 END
     WHERE rowid = NEW.rowid AND BS_isinput IS NOT NULL AND NOT (typeof(BS_isinput) = 'integer' AND BS_isinput IN (0, 1))
       AND (typeof(BS_isinput) IN ('integer', 'real') OR lower(trim(BS_isinput)) IN ('true', 'false'));
    SELECT RAISE(ABORT, 'Invalid value for field BS_isinput: a truth value is expected') FROM BALANSE
     WHERE rowid = NEW.rowid AND BS_isinput IS NOT NULL AND NOT (typeof(BS_isinput) = 'integer' AND BS_isinput IN (0, 1));
    SELECT RAISE(ABORT, 'Invalid value for field BS_ioquant: a number is expected')
     WHERE typeof(NEW.BS_ioquant) NOT IN ('real', 'integer', 'null');
    -- BS_date: ISO text with the time of day; a short date d.M.yyyy becomes that day at 00:00
    UPDATE BALANSE SET BS_date = CASE
         WHEN BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' THEN coalesce(datetime(BS_date), BS_date)
         ELSE printf('%04d-%02d-%02d 00:00:00', substr(BS_date, instr(BS_date, '.') + instr(substr(BS_date, instr(BS_date, '.') + 1), '.') + 1),
                     substr(BS_date, instr(BS_date, '.') + 1, instr(substr(BS_date, instr(BS_date, '.') + 1), '.') - 1), substr(BS_date, 1, instr(BS_date, '.') - 1)) END
     WHERE rowid = NEW.rowid AND typeof(BS_date) = 'text' AND NOT (BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(BS_date, '+0 days') = BS_date)
       AND (BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]*' OR BS_date GLOB '[0-9].[0-9].[0-9][0-9][0-9][0-9]' OR BS_date GLOB '[0-9][0-9].[0-9].[0-9][0-9][0-9][0-9]' OR BS_date GLOB '[0-9].[0-9][0-9].[0-9][0-9][0-9][0-9]' OR BS_date GLOB '[0-9][0-9].[0-9][0-9].[0-9][0-9][0-9][0-9]');
    SELECT RAISE(ABORT, 'Invalid value for field BS_date: a date is expected') FROM BALANSE
     WHERE rowid = NEW.rowid AND BS_date IS NOT NULL
       AND NOT (typeof(BS_date) = 'text' AND BS_date GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' AND datetime(BS_date, '+0 days') = BS_date);
END;

CREATE TRIGGER STORAGE_insert AFTER INSERT ON STORAGE
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field S_code: an integer is expected')
     WHERE typeof(NEW.S_code) NOT IN ('integer', 'null');
END;

CREATE TRIGGER STORAGE_update AFTER UPDATE ON STORAGE
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field S_code: an integer is expected')
     WHERE typeof(NEW.S_code) NOT IN ('integer', 'null');
END;

CREATE TRIGGER WARNCLASS_insert AFTER INSERT ON WARNCLASS
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field R_class: an integer is expected')
     WHERE typeof(NEW.R_class) NOT IN ('integer', 'null');
END;

CREATE TRIGGER WARNCLASS_update AFTER UPDATE ON WARNCLASS
BEGIN
    SELECT RAISE(ABORT, 'Invalid value for field R_class: an integer is expected')
     WHERE typeof(NEW.R_class) NOT IN ('integer', 'null');
END;
