-- A project file of file version 6 (a newer program's): the tables of version 5.
.read project-v5.sql
UPDATE project_settings SET file_version=6;
