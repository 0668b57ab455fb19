-- A project file of file version 2, as the sqlite3 CLI builds it.
BEGIN;
CREATE TABLE presets (id INTEGER PRIMARY KEY, name TEXT NOT NULL, xml TEXT NOT NULL, pos INTEGER);
CREATE TABLE measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL, offset_ms REAL NOT NULL);
CREATE TABLE extra_measurements (id INTEGER PRIMARY KEY, name TEXT NOT NULL, spk BLOB NOT NULL, offset_ms REAL NOT NULL);
CREATE TABLE project_settings (id INTEGER PRIMARY KEY, file_version INTEGER NOT NULL, device_type_id INTEGER NOT NULL, spl_range_lo REAL NOT NULL, spl_range_hi REAL NOT NULL, group_delay_range_lo REAL NOT NULL, group_delay_range_hi REAL NOT NULL, device_configuration TEXT);
INSERT INTO presets VALUES (3, 'Main', 'preset-3', 2), (7, 'Sub', 'preset-7', 1);
INSERT INTO measurements VALUES (1, 'Woofer', X'0102', 1.5), (4, 'Tweeter', X'0304', 0.25);
INSERT INTO extra_measurements VALUES (2, 'Room', X'05', -0.5);
INSERT INTO project_settings VALUES (1, 2, 136, 50, 110, -1, 12, '{"bridging_mode": 3}');
.read fixture-presets.sql
COMMIT;
